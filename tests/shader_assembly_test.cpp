// The effect shader assembly on the text alone: the safe-math rewrite, the
// generic inertia decision, the define header, and how the main, pre-pass and
// state texts are put together. The GL side is in shader_library_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/led_frame/led_frame_shader.h"
#include "framework/shader_assembly.h"
#include "platform/shader_log.h"
#include "shaders/common_library.h"
#include "shaders/guarded_math.h"
#include "shaders/wrapper_main.h"

namespace {

// Counts substrings, not tokens. The search resumes one character after each hit, so overlapping
// hits count: "aa" occurs twice in "aaa". The match is case-sensitive, so looking for
// "smoothstep(" does not also count "fxSmoothstep(", with its capital S.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// A text shorter than the prefix gives false rather than an exception: compare cuts the range at
// the end of the text, and the lengths then differ.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size check has to come first. With a text shorter than the suffix the unsigned
    // subtraction would wrap to a huge position, and compare would throw out_of_range.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One row of the rewrite table. Where expected repeats input, the rewrite must leave the text
// alone; name is printed when the row fails.
struct RewriteCase {
    const char* name;
    const char* input;
    const char* expected;
};

// The rows pin what counts as a call: one of the guarded names, not preceded by a letter, digit,
// underscore or dot, and followed by an opening parenthesis with at most spaces and tabs between.
// So "sqrt \t (b)" changes and keeps its spacing, while "inversesqrt(z)", "s.sqrt(x)" and
// "sqrt\n(b)" stay as they are. The second-run test below feeds on the same inputs, so a new row
// is covered by both tests.
const RewriteCase kRewriteCases[] = {
    {"plain call", "x = sqrt(y);", "x = fxSqrt(y);"},
    {"at the very start", "pow(a, b)", "fxPow(a, b)"},
    {"every name", "smoothstep( normalize( sqrt( pow( atan( log2( log( x ) ) ) ) ) ) )",
     "fxSmoothstep( fxNormalize( fxSqrt( fxPow( fxAtan( fxLog2( fxLog( x ) ) ) ) ) ) )"},
    {"spaces and tabs before the parenthesis", "a = sqrt \t (b) + pow  (c, d);", "a = fxSqrt \t (b) + fxPow  (c, d);"},
    {"line break before the parenthesis", "a = sqrt\n(b);", "a = sqrt\n(b);"},
    {"after operators and brackets", "(-sqrt(x))*normalize(v)+[log(y)]", "(-fxSqrt(x))*fxNormalize(v)+[fxLog(y)]"},
    {"member access", "a = s.sqrt(x);", "a = s.sqrt(x);"},
    {"longer identifiers", "my_sqrt(x) + _pow(y) + inversesqrt(z) + xlog(w) + 2sqrt(v)",
     "my_sqrt(x) + _pow(y) + inversesqrt(z) + xlog(w) + 2sqrt(v)"},
    {"name followed by more identifier", "sqrtx(1) + log10(2) + atan2(y, x) + powers(3)",
     "sqrtx(1) + log10(2) + atan2(y, x) + powers(3)"},
    {"not a call", "float sqrt_of = 1.0; // pow and log here", "float sqrt_of = 1.0; // pow and log here"},
    {"name at the end of the text", "x = sqrt", "x = sqrt"},
    {"spaces and then the end", "x = sqrt  ", "x = sqrt  "},
    {"log2 is rewritten once", "log2(x) + log (y)", "fxLog2(x) + fxLog (y)"},
    {"already guarded", "fxPow(a, b) + fxSqrt(c) + fxLog2(d)", "fxPow(a, b) + fxSqrt(c) + fxLog2(d)"},
    {"inside a macro body", "#define F(x) pow(x, 2.0)\n", "#define F(x) fxPow(x, 2.0)\n"},
    {"back to back", "sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))"},
    {"upper case is another name", "Sqrt(x) + POW(y)", "Sqrt(x) + POW(y)"},
};

TEST(SafeMathRewrite, RedirectsOnlyCalls) {
    for (const auto& c : kRewriteCases) {
        EXPECT_EQ(fx::SafeMathRewrite(c.input), c.expected) << c.name;
    }
}

// The rewrite must be idempotent. The guarded names meet this because "fxSqrt(" contains neither a
// lower-case "sqrt" nor a name that starts at a token boundary. The wrapper check in the main text
// tests relies on this property to show that a text has already been rewritten.
TEST(SafeMathRewrite, SecondRunChangesNothing) {
    // The two real shader texts go in beside the table, since they hold combinations that the
    // short rows do not.
    std::vector<std::string> texts = {fx::kCommonLibrary, fx::kLEDFrameFS};
    for (const auto& c : kRewriteCases) texts.push_back(c.input);
    for (const auto& text : texts) {
        std::string once = fx::SafeMathRewrite(text);
        // The message shows just the first 60 characters, because a failing text may be the whole
        // library.
        EXPECT_EQ(fx::SafeMathRewrite(once), once) << text.substr(0, 60);
    }
}

TEST(GenericInertia, OffWhenTheEffectMentionsBodyVelOrInertia) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"", true},
        {"uniform float Inertia; float k = Inertia;", true},  // the parameter does not count
        {"vec2 v = BodyVel(uv);", true},                     // case-sensitive
        {"vec2 v = bodyVel(uv);", false},
        {"vec2 d = inertiaD(uv);", false},
        {"// no inertia here\n", false},  // comments count too
        {"float myinertiaScale;", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::UsesGenericInertia(c.text), c.expected) << c.text;
    // The LED Frame effect must therefore contain neither word, not even in a comment, or it loses
    // the generic inertia.
    EXPECT_TRUE(fx::UsesGenericInertia(fx::kLEDFrameFS));
}

// The decision stays the text search's; a comment that made it is named by its line.
TEST(GenericInertia, ACommentThatTurnsItOffIsNamed) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"void main() { }\n", 0},                                        // on: nothing to say
        {"void main() {\n  // no inertia here\n}\n", 2},
        {"/* uses\n bodyVel */ void main() { }\n", 1},
        {"// inertia\nvoid main() { vec2 d = inertiaD( uv ); }\n", 0},  // the code decides
        {"void main() { float myinertia = 1.0; }\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::InertiaDecidedByComment(c.text), c.line) << c.text;
}

// The switches are given by position, in the order in which their defines are printed. The header
// has no newline at either end because its neighbours in the main text bring them: the #line
// directive before it ends in one and the prelude after it begins with one.
TEST(DefineHeader, FourLinesWithoutOuterNewlines) {
    EXPECT_EQ(fx::DefineHeader({true, true, true, false}),
              "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0");
    EXPECT_EQ(fx::DefineHeader({false, false, false, false}),
              "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0");
    // Alternating values make a swap of two neighbouring switches visible, which the all-off row
    // cannot do.
    EXPECT_EQ(fx::DefineHeader({false, true, false, true}),
              "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n#define FX_BRAND 1");
}

// Compares the guarded block with the expected list by return type and function name alone.
// Adding, removing or reordering a guard means changing the list too.
TEST(GuardedMath, OneFunctionPerLineInTableOrder) {
    const std::string block = fx::kGuardedMath;
    // An assertion, because the split below starts at index 1 and would otherwise cut off the
    // first function's first character.
    ASSERT_TRUE(StartsWith(block, "\n"));
    // The repeated heads are overloads that differ in their arguments, which the comparison does
    // not look at: fxAtan takes one or two values, and the vector forms of fxSmoothstep take
    // either scalar or vector edges.
    const std::vector<std::string> expected = {
        "float fxPow(",        "vec2 fxPow(",         "vec3 fxPow(",         "vec4 fxPow(",
        "float fxSqrt(",       "vec2 fxSqrt(",        "vec3 fxSqrt(",        "vec4 fxSqrt(",
        "float fxLog(",        "vec3 fxLog(",         "float fxLog2(",       "vec3 fxLog2(",
        "float fxAtan(",       "float fxAtan(",       "vec2 fxNormalize(",   "vec3 fxNormalize(",
        "vec4 fxNormalize(",   "float fxSmoothstep(", "vec2 fxSmoothstep(",  "vec3 fxSmoothstep(",
        "vec4 fxSmoothstep(",  "vec2 fxSmoothstep(",  "vec3 fxSmoothstep(",  "vec4 fxSmoothstep(",
    };
    std::vector<std::string> lines;
    // Splits the block at its newlines. A last line without a newline still counts, and a newline
    // at the very end adds no empty line, because start then equals the size and the loop stops.
    // An empty line in the middle would count and upset the total.
    for (size_t start = 1, end; start < block.size(); start = end + 1) {
        end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        lines.push_back(block.substr(start, end - start));
    }
    // Must stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // "float fxPow( float x ..." -> "float fxPow("
        std::string head = lines[i].substr(0, lines[i].find('(') + 1);
        // Spaces are dropped from both sides, so padding that aligns the functions in columns does
        // not matter: "vec2  fxPow (" and "vec2 fxPow(" both become "vec2fxPow(".
        head.erase(std::remove(head.begin(), head.end(), ' '), head.end());
        std::string want = expected[i];
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(head, want) << "line " << i << ": " << lines[i];
        // Equal numbers of opening and closing braces show that no function body runs on into the
        // next line.
        EXPECT_EQ(Count(lines[i], "{"), Count(lines[i], "}")) << "a whole function on line " << i;
    }
}

TEST(ShaderTexts, OpenAndCloseWithTheirBanners) {
    const std::string library = fx::kCommonLibrary;
    EXPECT_TRUE(StartsWith(library, "// ---------------------------------------------------------------- ZylFX common\n"));
    // The leading newline in the search text makes sure that the closing banner starts a line of
    // its own.
    size_t endCommon = library.find("\n// ---------------------------------------------------------------- end common\n");
    ASSERT_NE(endCommon, std::string::npos);
    // the physics, Studio 3D, HUD and brand parts come after the common section
    EXPECT_LT(library.find("vec4 over("), endCommon);
    EXPECT_GT(library.find("vec2 bodyVelP("), endCommon);
    EXPECT_GT(library.find("vec4 brandScreen("), endCommon);
    // The library is joined with texts that bring their own main, and a shader can define main
    // just once. Leaving the parenthesis out of the search also catches "void main (".
    EXPECT_EQ(Count(library, "void main"), 0u);

    const std::string led = fx::kLEDFrameFS;
    EXPECT_TRUE(StartsWith(led, "// ---------------------------------------------------------------- IMAG helpers\n"));
    size_t endHelpers = led.find("// ---------------------------------------------------------------- end IMAG helpers\n");
    ASSERT_NE(endHelpers, std::string::npos);
    EXPECT_GT(led.find("void main()"), endHelpers);
    // This also completes the order check above it: a missing main would give npos, which is
    // greater than any position and would pass there.
    EXPECT_EQ(Count(led, "void main()"), 1u);
}

// ---------------------------------------------------------------- main text

const char* const kPrelude =
    "\nvec2 fxUV = vec2( 0.0 );\nvec2 fxUV0 = vec2( 0.0 );\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\n";

// Each piece starts its own line count, named for the driver log.
const std::string kFrameworkPiece = "\n#line 100001 1 // framework\n";
// The line number alone tells the pieces apart, even where a driver prints 0 for the source
// string. The line after this directive is 200001, so line n of the library is reported as 200000
// + n. The leading newline keeps the directive at the start of a line even if the text before it
// does not end in one.
const std::string kLibraryPiece = "\n#line 200001 2 // library\n";
const std::string kEffectPiece = "\n#line 300001 3 // effect\n";
// The fourth piece holds the main that the assembly adds after the effect; the memory pass texts
// below use the same marker for theirs.
const std::string kMainPiece = "\n#line 400001 4 // wrapper\n";

// The defines have to stand before any #if that reads them. The guarded block must stay
// unrewritten: a guard that calls the built-in sqrt would otherwise end up calling itself, and
// GLSL allows no recursion.
TEST(MainText, HeaderPreludeAndGuardedBlockComeFirstUnrewritten) {
    const fx::MainTextSwitches s{true, false, true, false};
    const std::string text = fx::AssembleMainText(fx::kLEDFrameFS, s);
    const std::string head = kFrameworkPiece + fx::DefineHeader(s) + kPrelude + fx::kGuardedMath;
    ASSERT_TRUE(StartsWith(text, head));
    // the library follows at once, rewritten
    const std::string library = kLibraryPiece + fx::SafeMathRewrite(fx::kCommonLibrary) + kEffectPiece;
    // Compares in place at the end of the head, so nothing may stand between the guarded block and
    // the library, or between the library and the effect's #line directive.
    EXPECT_EQ(text.compare(head.size(), library.size(), library), 0);
}

TEST(MainText, EffectIsRenamedAndSamplesAtTheDisplacedPosition) {
    const std::string effect =
        "float my_i_uv_x = 1.0; // i_uv here\n"
        "#define AT i_uv.x\n"
        "void main() { vec2 q = i_uv / maxUV; fragColor = vec4( sqrt( q.x ) ); }\n"
        "void main() {}\n";
    // i_uv as a token only: not inside a longer name or a comment; in a macro too.
    const std::string expectedEffect =
        "float my_i_uv_x = 1.0; // i_uv here\n"
        "#define AT fxUV.x\n"
        "void fxMainZyl() { vec2 q = fxUV / maxUV; fragColor = vec4( fxSqrt( q.x ) ); }\n"
        "void main() {}\n";  // only the first main is renamed (Setup refuses the second)
    const fx::MainTextSwitches s{true, true, true, false};
    const std::string text = fx::AssembleMainText(effect, s);
    // Everything that precedes the effect, built from the same parts as the assembly, so that its
    // length gives the exact place where the effect begins.
    const std::string before = kFrameworkPiece + fx::DefineHeader(s) + kPrelude + fx::kGuardedMath + kLibraryPiece +
                               fx::SafeMathRewrite(fx::kCommonLibrary) + kEffectPiece;
    ASSERT_TRUE(StartsWith(text, before));
    // Stops the test on a mismatch, because the wrapper is cut out by the length of the expected
    // effect and would begin at the wrong place.
    ASSERT_EQ(text.compare(before.size(), expectedEffect.size(), expectedEffect), 0)
        << text.substr(before.size(), expectedEffect.size());

    // What follows is the wrapper: it keeps its own i_uv, calls the effect and is rewritten too.
    const std::string wrapper = text.substr(before.size() + expectedEffect.size());
    // The effect's second main lies before the cut, so this counts the wrapper's own main and
    // nothing else.
    EXPECT_EQ(Count(wrapper, "void main()"), 1u);
    EXPECT_NE(wrapper.find("fxMainZyl();"), std::string::npos);
    // The replacement of i_uv by fxUV stops at the end of the effect. The wrapper still needs the
    // undisplaced position, from which the displaced one is derived.
    EXPECT_NE(wrapper.find("i_uv"), std::string::npos);
    EXPECT_NE(wrapper.find("fxSmoothstep("), std::string::npos);
    // A further rewrite changes nothing, so no call to an unguarded name is left in the wrapper.
    EXPECT_EQ(fx::SafeMathRewrite(wrapper), wrapper);
    for (const char* define : {"#if FX_GENERIC_INERTIA", "#if FX_MAKE_3D", "#if FX_MOTION_REVEAL", "#if FX_BRAND"})
        EXPECT_NE(wrapper.find(define), std::string::npos) << define;
}

// The effect's main is matched as tokens, and just the name is replaced: "void  main\t(void)"
// keeps its double space, its tab and its argument list. A main inside a comment and a longer name
// such as "mainly" do not match.
TEST(MainText, MainIsFoundInAnySpacingAndOnlyAsADefinition) {
    const struct {
        const char* effect;
        const char* renamed;
    } cases[] = {
        {"void main( ) { fragColor = vec4( 1.0 ); }\n", "void fxMainZyl( ) {"},
        {"void  main\t(void)\n{ }\n", "void  fxMainZyl\t(void)\n{ }"},
        {"// void main() { } was here\nvoid main()\n{ }\n", "// void main() { } was here\nvoid fxMainZyl()\n{ }"},
        {"void mainly() { }\nvoid main() { }\n", "void mainly() { }\nvoid fxMainZyl() { }"},
    };
    for (const auto& c : cases) {
        const std::string text = fx::AssembleMainText(c.effect, {true, true, true, false});
        EXPECT_NE(text.find(c.renamed), std::string::npos) << c.effect;
        // the definition, and the wrapper's own
        EXPECT_EQ(Count(text, "fxMainZyl"), 1u + Count(fx::kWrapperMain, "fxMainZyl")) << c.effect;
        // The check made before compiling must accept the same spellings that the assembly can
        // rename; otherwise an effect that would work is refused.
        EXPECT_TRUE(fx::EffectTextProblems(c.effect, {}).empty()) << c.effect;
    }
    // The memory passes rename it the same way.
    EXPECT_NE(fx::AssemblePreText("void main ( ) { }\n").find("void fxUnusedMainZyl ( ) { }"), std::string::npos);
}

// What Setup refuses, each with a message naming the fault.
TEST(EffectTextProblems, NameTheFaultBeforeAnythingCompiles) {
    const struct {
        const char* effect;
        // Parameter names to test against the names already taken by the library, the framework
        // and the platform header.
        std::vector<std::string> parameters;
        const char* says;  // null: no problem
    } cases[] = {
        {"void main() { }", {"Levels", "Mix"}, nullptr},
        {"void mane() { }", {}, "defines no `void main()`"},
        {"// void main() { }\n", {}, "defines no `void main()`"},
        {"int main() { return 0; }", {}, "defines no `void main()`"},
        {"void main() { }\nvoid main() { }\n", {}, "effect line 2: a second `void main()`"},
        {"void main() { }", {"luma"}, "parameter `luma`"},       // a library function
        {"void main() { }", {"srcPM"}, "parameter `srcPM`"},     // another
        {"void main() { }", {"maskField"}, "parameter `maskField`"},  // a library sampler
        {"void main() { }", {"fxUV"}, "parameter `fxUV`"},       // the framework's position
        {"void main() { }", {"time"}, "parameter `time`"},       // the platform header's uniform
    };
    for (const auto& c : cases) {
        const std::vector<std::string> problems = fx::EffectTextProblems(c.effect, c.parameters);
        // A null text marks the row that must be accepted. Its message can call front() because
        // the streamed part is evaluated only when the expectation fails, and then the list is not
        // empty.
        if (!c.says) {
            EXPECT_TRUE(problems.empty()) << c.effect << ": " << problems.front();
            continue;
        }
        // Exactly one message for each fault, which also makes the access to problems[0] below
        // valid.
        ASSERT_EQ(problems.size(), 1u) << c.effect;
        EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
    }
    // The LED Frame's own seven names are free.
    for (const char* name : {"Frame", "Size", "Glow", "Hue", "Saturation", "Volume_3D", "Mix"})
        EXPECT_TRUE(fx::EffectTextProblems(fx::kLEDFrameFS, {name}).empty()) << name;
}

// Cuts the assembled effect out of the main text and checks it whole, so that a way of writing
// i_uv or smoothstep in the real effect that the rewrite does not catch shows up here.
TEST(MainText, LEDFrameEffectLeavesNoInputPositionUndisplaced) {
    const std::string text = fx::AssembleMainText(fx::kLEDFrameFS, {true, true, true, false});
    size_t effectStart = text.find("// ---------------------------------------------------------------- IMAG helpers");
    // Found first as the effect's renamed main, which then serves as the starting point of the
    // next search.
    size_t wrapperStart = text.find("void fxMainZyl()");
    ASSERT_NE(effectStart, std::string::npos);
    ASSERT_NE(wrapperStart, std::string::npos);
    // The effect's own main no longer bears that name, so the next "void main()" is the wrapper's,
    // and the slice ends there.
    wrapperStart = text.find("void main()", wrapperStart);
    ASSERT_NE(wrapperStart, std::string::npos);
    const std::string effect = text.substr(effectStart, wrapperStart - effectStart);
    // Stricter than the token rule of the replacement: even a comment that mentions i_uv in the
    // effect would fail this.
    EXPECT_EQ(Count(effect, "i_uv"), 0u);
    EXPECT_NE(effect.find("fxUV / maxUV"), std::string::npos);  // the SETUP macro
    // its smoothstep calls go through the guard
    EXPECT_EQ(Count(effect, "fxSmoothstep("), Count(fx::kLEDFrameFS, "smoothstep("));
    EXPECT_EQ(Count(effect, " smoothstep("), 0u);
}

// ---------------------------------------------------------------- driver log

// A place in a named piece reads as the piece's own line, in the shapes
// drivers print it; places outside the pieces stay as they were.
TEST(DriverLog, NamesThePieceAndItsOwnLine) {
    const std::string source =
        "#version 410 core\nout vec4 c;\n"
        "#line 100001 1 // framework\nA\nB\n"
        "#line 300001 3 // effect\nx\ny\nz\n";
    const struct {
        const char* log;
        const char* named;
    } cases[] = {
        {"0:300003(5): error: `bad' undeclared\n", "effect line 3(5): error: `bad' undeclared\n"},
        {"3:300001(1): warning: w\n", "effect line 1(1): warning: w\n"},
        {"ERROR: 0:100002: 'B' : syntax error\n", "ERROR: framework line 2: 'B' : syntax error\n"},
        {"0(300002) : error C1008: undefined", "effect line 2 : error C1008: undefined"},
        {"0:2(3): error: in the header\n", "0:2(3): error: in the header\n"},
        {"0:300004(1): error: past the last line\n", "0:300004(1): error: past the last line\n"},
        {"0:200001(1): error: between pieces\n", "0:200001(1): error: between pieces\n"},
        {"error: no place\n0:100001(2): x\n", "error: no place\nframework line 1(2): x\n"},
    };
    // The source goes in with the log because the names and lengths of the pieces are read from
    // its #line directives, not from a fixed list.
    for (const auto& c : cases) EXPECT_EQ(ffglex::NameSourceStrings(c.log, source), c.named) << c.log;
    // Without any #line directive in the source, even a number in the effect's range stays as it
    // is.
    EXPECT_EQ(ffglex::NameSourceStrings("0:300001(1): e\n", "no pieces\n"), "0:300001(1): e\n");
}

// ---------------------------------------------------------------- pre-pass and state texts

TEST(MemoryPassTexts, CarryTheirHeaderAndClampingMain) {
    // The effect uses pow, i_uv and main once each, to show which of the main text's changes apply
    // to the memory passes as well.
    const std::string effect =
        "vec4 fxPre( vec2 uv ) { return vec4( pow( uv.x, 2.0 ) ); }\n"
        "vec4 fxState( vec2 uv ) { return stateAt( uv ); }\n"
        "void main() { fragColor = srcPM( i_uv / maxUV ); }\n";
    // The guards apply here too, but i_uv stays, since these passes do not displace the picture.
    // The effect's main gets another name to make room for the main that is appended; nothing in
    // the expected text calls it.
    const std::string renamedEffect =
        "vec4 fxPre( vec2 uv ) { return vec4( fxPow( uv.x, 2.0 ) ); }\n"
        "vec4 fxState( vec2 uv ) { return stateAt( uv ); }\n"
        "void fxUnusedMainZyl() { fragColor = srcPM( i_uv / maxUV ); }\n";
    const struct {
        const char* name;
        std::string text;
        // Ends in a newline, unlike the main text's header, because the declarations that follow
        // it here do not begin with one.
        const char* define;
        // The appended main passes on the position in the visible picture and clamps the result:
        // fxPre to -65000 up to 65000, fxState to 0 up to 65000, so a state is never negative.
        const char* main;
    } cases[] = {
        {"pre", fx::AssemblePreText(effect), "#define FX_PRE 1\n",
         "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n"},
        {"state", fx::AssembleStateText(effect), "#define FX_STATE 1\n",
         "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n"},
    };
    for (const auto& c : cases) {
        // Spells out the whole text, so a change in the order of the pieces, in a declaration or
        // in a single newline fails the comparison. The revealField sampler is declared in these
        // passes as well, the inertia one is not.
        const std::string expected = kFrameworkPiece + c.define +
                                     "vec2 fxUV = vec2( 0.0 );\nvec2 fxUV0 = vec2( 0.0 );\nuniform sampler2D revealField;\n" +
                                     fx::kGuardedMath + kLibraryPiece + fx::SafeMathRewrite(fx::kCommonLibrary) +
                                     kEffectPiece + renamedEffect + kMainPiece + c.main;
        EXPECT_EQ(c.text, expected) << c.name;
        // none of the main pass's switches or inertia inputs
        EXPECT_EQ(c.text.find("FX_GENERIC_INERTIA"), std::string::npos) << c.name;
        EXPECT_EQ(c.text.find("inertiaField"), std::string::npos) << c.name;
        // The two renamings must stay apart: fxMainZyl belongs to the main text, where the wrapper
        // calls it.
        EXPECT_EQ(c.text.find("fxMainZyl"), std::string::npos) << c.name;
        EXPECT_TRUE(EndsWith(c.text, c.main)) << c.name;
    }
}

}  // namespace
