#include "framework/shader_assembly.h"

#include "platform/shader_header.h"
#include "shaders/common_library.h"
#include "shaders/guarded_math.h"
#include "shaders/wrapper_main.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fx {
namespace {

// GLSL read as tokens: comments are skipped, so a word in a comment is no
// name, and an identifier is a whole token, so `my_i_uv` is not `i_uv`.
struct Token {
    enum Kind { kIdentifier, kOther } kind;
    size_t pos, len;
};

bool StartsIdentifier(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool InIdentifier(char c) { return StartsIdentifier(c) || (c >= '0' && c <= '9'); }

struct Scan {
    std::vector<Token> tokens;
    std::vector<std::pair<size_t, size_t>> comments;  // position, length
};

Scan Tokens(const std::string& text) {
    Scan scan;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            size_t end = text.find('\n', i);
            if (end == std::string::npos) end = n;
            scan.comments.emplace_back(i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            scan.comments.emplace_back(i, end - i);
            i = end;
        } else if (StartsIdentifier(c)) {
            size_t end = i;
            while (end < n && InIdentifier(text[end])) ++end;
            scan.tokens.push_back({Token::kIdentifier, i, end - i});
            i = end;
        } else if (c >= '0' && c <= '9') {  // a number, exponent and suffix included
            size_t end = i;
            while (end < n && (InIdentifier(text[end]) || text[end] == '.')) ++end;
            scan.tokens.push_back({Token::kOther, i, end - i});
            i = end;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else {
            scan.tokens.push_back({Token::kOther, i, 1});
            ++i;
        }
    }
    return scan;
}

bool Is(const std::string& text, const Token& t, const char* word) { return text.compare(t.pos, t.len, word) == 0; }

// The `main` tokens of every function definition `void main ( [void] ) {` at file scope.
std::vector<size_t> MainDefinitions(const std::string& text, const std::vector<Token>& tokens) {
    std::vector<size_t> found;
    int depth = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (Is(text, t, "{")) ++depth;
        if (Is(text, t, "}")) --depth;
        if (depth != 0 || t.kind != Token::kIdentifier || !Is(text, t, "main")) continue;
        if (k == 0 || !Is(text, tokens[k - 1], "void")) continue;
        size_t j = k + 1;
        if (j >= tokens.size() || !Is(text, tokens[j], "(")) continue;
        ++j;
        if (j < tokens.size() && Is(text, tokens[j], "void")) ++j;
        if (j >= tokens.size() || !Is(text, tokens[j], ")")) continue;
        ++j;
        if (j < tokens.size() && Is(text, tokens[j], "{")) found.push_back(k);
    }
    return found;
}

// The effect's own main under another name; a text without one stays as it
// is (Setup has said so already, and the compile fails).
std::string RenameMain(const std::string& text, const char* name) {
    const Scan scan = Tokens(text);
    const std::vector<size_t> mains = MainDefinitions(text, scan.tokens);
    if (mains.empty()) return text;
    std::string out = text;
    out.replace(scan.tokens[mains.front()].pos, 4, name);
    return out;
}

// Every identifier `from` outside comments becomes `to`, preprocessor lines included.
std::string RenameIdentifier(const std::string& text, const char* from, const char* to) {
    const Scan scan = Tokens(text);
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (const Token& t : scan.tokens) {
        if (t.kind != Token::kIdentifier || !Is(text, t, from)) continue;
        out.append(text, copied, t.pos - copied);
        out += to;
        copied = t.pos + t.len;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// Names declared at file scope: an identifier right after a type or a
// qualifier (another identifier) outside braces and parentheses, and the
// name after #define.
void CollectDeclaredNames(const std::string& text, std::vector<std::string>& names) {
    const Scan scan = Tokens(text);
    int braces = 0, parens = 0;
    const std::vector<Token>& tokens = scan.tokens;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (Is(text, t, "{")) ++braces;
        if (Is(text, t, "}")) --braces;
        if (Is(text, t, "(")) ++parens;
        if (Is(text, t, ")")) --parens;
        if (t.kind != Token::kIdentifier || k == 0) continue;
        const Token& before = tokens[k - 1];
        const bool defined = Is(text, before, "define") && k >= 2 && Is(text, tokens[k - 2], "#");
        const bool declared = braces == 0 && parens == 0 && before.kind == Token::kIdentifier &&
                              !(k >= 2 && Is(text, tokens[k - 2], "#"));
        if (defined || declared) names.push_back(text.substr(t.pos, t.len));
    }
}

int LineOf(const std::string& text, size_t pos) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// The positions start at zero: the wrapper sets them before the effect runs,
// but a compiler that looks at one function at a time cannot see that and
// warns about a read of an uninitialised global.
const char* const kPrelude =
    "\n"
    "vec2 fxUV = vec2( 0.0 );\n"
    "vec2 fxUV0 = vec2( 0.0 );\n"
    "uniform sampler2D revealField;\n"
    "uniform sampler2D inertiaField;\n";

const char* const kPreHeader =
    "#define FX_PRE 1\n"
    "vec2 fxUV = vec2( 0.0 );\n"
    "vec2 fxUV0 = vec2( 0.0 );\n"
    "uniform sampler2D revealField;\n";

const char* const kStateHeader =
    "#define FX_STATE 1\n"
    "vec2 fxUV = vec2( 0.0 );\n"
    "vec2 fxUV0 = vec2( 0.0 );\n"
    "uniform sampler2D revealField;\n";

// Clamped so that a runaway effect cannot write inf into its 16-bit target.
const char* const kPreMain =
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n";
const char* const kStateMain =
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n";

// Applied in this order. Every new name starts with "fx" and a capital, so no
// later rule matches inside an earlier result.
const char* const kGuardedNames[][2] = {
    {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"}, {"pow", "fxPow"},
    {"atan", "fxAtan"},             {"log2", "fxLog2"},           {"log", "fxLog"},
};

bool ContinuesIdentifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// A call: the name, then only spaces or tabs up to "(" on the same line.
bool IsFollowedByCallParen(const std::string& text, size_t afterName) {
    size_t i = afterName;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i < text.size() && text[i] == '(';
}

void RewriteCalls(std::string& text, const std::string& name, const std::string& replacement) {
    size_t pos = text.find(name);
    while (pos != std::string::npos) {
        bool startsToken = pos == 0 || !ContinuesIdentifier(text[pos - 1]);
        if (startsToken && IsFollowedByCallParen(text, pos + name.size())) {
            text.replace(pos, name.size(), replacement);
            pos = text.find(name, pos + replacement.size());
        } else {
            pos = text.find(name, pos + 1);
        }
    }
}

// Each piece counts its lines from its own first line, under its own
// source-string number and in a line range of its own (some drivers print 0
// for every source string), so driver messages point into the piece; the log
// names it (platform/shader_log.h). Source string 0, from line 1, stays with
// the platform's header.
enum Piece { kFrameworkPiece = 1, kLibraryPiece, kEffectPiece, kPassMainPiece };

std::string PieceStart(Piece piece) {
    static const char* const kNames[] = {"", "framework", "library", "effect", "wrapper"};
    const int number = static_cast<int>(piece);
    return "\n#line " + std::to_string(number * 100000 + 1) + " " + std::to_string(number) + " // " +
           kNames[number] + "\n";
}

// Framework lines, library, effect, pass main: the library and the effect go
// through the safe-math rewrite, which keeps every line where it was.
std::string JoinPieces(const std::string& framework, const std::string& effect, const char* passMain) {
    return PieceStart(kFrameworkPiece) + framework + kGuardedMath +
           SafeMathRewrite(PieceStart(kLibraryPiece) + kCommonLibrary + PieceStart(kEffectPiece) + effect +
                           PieceStart(kPassMainPiece) + passMain);
}

std::string MemoryPassText(const std::string& effectText, const char* header, const char* passMain) {
    const std::string effect = RenameMain(effectText, "fxUnusedMainZyl");  // i_uv stays: no displacement here
    return JoinPieces(header, effect, passMain);
}

}  // namespace

bool UsesGenericInertia(const std::string& effectText) {
    if (effectText.find("bodyVel") != std::string::npos) return false;
    if (effectText.find("inertia") != std::string::npos) return false;
    return true;
}

int InertiaDecidedByComment(const std::string& effectText) {
    if (UsesGenericInertia(effectText)) return 0;
    const Scan scan = Tokens(effectText);
    auto names = [&](size_t pos, size_t len) {
        const std::string word = effectText.substr(pos, len);
        return word.find("bodyVel") != std::string::npos || word.find("inertia") != std::string::npos;
    };
    for (const Token& t : scan.tokens)
        if (t.kind == Token::kIdentifier && names(t.pos, t.len)) return 0;
    for (const auto& comment : scan.comments)
        if (names(comment.first, comment.second)) return LineOf(effectText, comment.first);
    return 0;
}

const std::vector<std::string>& FrameworkDeclaredNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const std::string& text : {ffglex::FragmentShaderHeader(), std::string(kPrelude),
                                        std::string(kGuardedMath), std::string(kCommonLibrary),
                                        std::string(kWrapperMain)})
            CollectDeclaredNames(text, all);
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return names;
}

std::vector<std::string> EffectTextProblems(const std::string& effectText,
                                            const std::vector<std::string>& parameterNames) {
    std::vector<std::string> problems;
    const Scan scan = Tokens(effectText);
    const std::vector<size_t> mains = MainDefinitions(effectText, scan.tokens);
    if (mains.empty())
        problems.push_back("the effect text defines no `void main()`: the framework calls it as the effect");
    for (size_t k = 1; k < mains.size(); ++k)
        problems.push_back("effect line " + std::to_string(LineOf(effectText, scan.tokens[mains[k]].pos)) +
                           ": a second `void main()`; the effect has one");
    const std::vector<std::string>& declared = FrameworkDeclaredNames();
    for (const std::string& name : parameterNames)
        if (std::binary_search(declared.begin(), declared.end(), name))
            problems.push_back("parameter `" + name + "` has the name of a function or variable of the framework's "
                               "shader library; its uniform would clash with it: rename the parameter");
    return problems;
}

std::string SafeMathRewrite(const std::string& text) {
    std::string out = text;
    for (const auto& names : kGuardedNames) RewriteCalls(out, names[0], names[1]);
    return out;
}

std::string DefineHeader(const MainTextSwitches& s) {
    auto bit = [](bool on) { return on ? "1" : "0"; };
    return std::string("#define FX_GENERIC_INERTIA ") + bit(s.genericInertia) + "\n" +
           "#define FX_MAKE_3D " + bit(s.studio) + "\n" +
           "#define FX_MOTION_REVEAL " + bit(s.motionReveal) + "\n" +
           "#define FX_BRAND " + bit(s.brand);
}

std::string AssembleMainText(const std::string& effectText, const MainTextSwitches& s) {
    // The effect samples at the displaced position.
    const std::string effect = RenameIdentifier(RenameMain(effectText, "fxMainZyl"), "i_uv", "fxUV");
    return JoinPieces(DefineHeader(s) + kPrelude, effect, kWrapperMain);
}

std::string AssemblePreText(const std::string& effectText) {
    return MemoryPassText(effectText, kPreHeader, kPreMain);
}

std::string AssembleStateText(const std::string& effectText) {
    return MemoryPassText(effectText, kStateHeader, kStateMain);
}

}  // namespace fx
