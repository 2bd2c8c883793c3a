// Runs the GLSL texts on the real driver: the assembled LED Frame text
// compiles in every switch combination, and library functions called from
// tiny shaders (guarded and rewritten as the assembly does) give the values
// their formulas say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/led_frame/led_frame_shader.h"
#include "framework/frame_rules.h"
#include "framework/shader_assembly.h"
#include "host/gl_context.h"
#include "platform/shader_header.h"
#include "shaders/common_library.h"
#include "shaders/field_shaders.h"
#include "shaders/guarded_math.h"
#include "shaders/pass_shaders.h"
#include "tests/support/effect_text.h"
#include "tests/support/shader_probe.h"

namespace {

using probe::Pixel;
using probe::ShaderProbe;

using testsupport::EffectFragment;
using testsupport::ParameterDeclarations;

// A test body behind the library, guarded and rewritten like an effect's code.
std::string LibraryFragment(const std::string& body, const std::string& library = fx::kCommonLibrary) {
    // Same order as in the assembled texts: the guards come first and unrewritten, then library
    // and body go through the rewrite together. A test body can therefore write plain sqrt or pow
    // and still reach the guards. The library argument lets a test substitute an altered copy.
    return ffglex::FragmentShaderHeader() + ParameterDeclarations() + fx::kGuardedMath +
           fx::SafeMathRewrite(library + body);
}

// GoogleTest builds a new fixture for each test, so each one gets its own GL context and no GL
// state carries over. Probes and textures are locals of the test body and are destroyed before the
// fixture releases the context they belong to.
class GLTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no GL call is made without a
    // context.
    void SetUp() override {
        std::string error;
        context_ = host::GLContext::Create(&error);
        ASSERT_TRUE(context_) << error;
    }
    // glGetError hands back a recorded error and clears it. Checking after each draw or link
    // therefore ties an error to the step named in where, instead of letting it surface in a later
    // case.
    void ExpectNoGLError(const char* where) { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << where; }

    // Owns the context for the length of one test; SetUp fills it.
    std::unique_ptr<host::GLContext> context_;
};

// ---------------------------------------------------------------- assembled texts

class AssembledTextTest : public GLTest {};

TEST_F(AssembledTextTest, LEDFrameMainTextLinksInEverySwitchSet) {
    // Between them the sets compile each of the four #if switches both on and off; brand is on
    // just in the last one.
    const fx::MainTextSwitches switchSets[] = {
        {true, true, true, false},     // what the plug-in builds
        {false, false, false, false},  // every optional wrapper step compiled out
        {true, true, true, true},      // brand overlay on
    };
    for (const auto& s : switchSets) {
        std::string log;
        // Linking against the effect vertex shader goes further than compiling: it also catches a
        // fragment input that the vertex stage does not provide with the same type.
        probe::GLProgram program = probe::GLProgram::Link(
            ffglex::kEffectVertexShader, EffectFragment(fx::AssembleMainText(fx::kLEDFrameFS, s)), &log);
        // The switches print as digits in front of the driver log, for example 1110 for the first
        // set.
        EXPECT_TRUE(program) << "switches " << s.genericInertia << s.studio << s.motionReveal << s.brand << "\n"
                             << log;
        ExpectNoGLError("link");
    }
}

// Any spacing of the effect's main compiles: it is found as tokens.
TEST_F(AssembledTextTest, MainInAnySpacingCompiles) {
    for (const char* effect : {"void main( ) { fragColor = srcPM( i_uv / maxUV ); }\n",
                               "void\nmain (void)\n{ fragColor = srcPM( i_uv / maxUV ); }\n"}) {
        std::string log;
        probe::GLProgram program = probe::GLProgram::Link(
            ffglex::kEffectVertexShader, EffectFragment(fx::AssembleMainText(effect, {true, true, true, false})),
            &log);
        EXPECT_TRUE(program) << effect << log;
    }
    ExpectNoGLError("links");
}

// Both functions return values far outside their limits in the first two channels and the received
// uv in the other two, so one pixel shows the clamp and the coordinate mapping together. The
// effect's main takes the square root of -1 but is renamed and never called in these passes.
TEST_F(AssembledTextTest, PreAndStateTextsClampTheirEffectFunction) {
    // Out-of-range results must be clamped to the 16-bit float range (state: never negative).
    const std::string effect =
        "vec4 fxPre( vec2 uv ) { return vec4( 1e6, -1e6, uv ); }\n"
        "vec4 fxState( vec2 uv ) { return vec4( -5.0, 1e6, uv ); }\n"
        "void main() { fragColor = vec4( sqrt( -1.0 ) ); }\n";
    struct Case {
        const char* name;
        std::string text;
        // Lower clamp limit. It also tells the two passes apart in the expectations below, where 0
        // means the state pass.
        float low;
    };
    const Case cases[] = {{"pre", fx::AssemblePreText(effect), -65000.f},
                          {"state", fx::AssembleStateText(effect), 0.f}};
    for (const auto& c : cases) {
        ShaderProbe probe(EffectFragment(c.text), 4, 2, ffglex::kEffectVertexShader);
        ASSERT_TRUE(probe.ok()) << c.name << "\n" << probe.log();
        // A maxUV below 1 makes the division visible. Pixel 1 has i_uv.x = 1.5 / 4 * 0.5 = 0.1875,
        // and dividing by 0.5 gives the 0.375 expected in the third channel; without the division
        // 0.1875 would come back.
        probe.SetVec2("maxUV", 0.5f, 0.5f);
        probe.SetVec2("resolution", 4.f, 2.f);
        std::vector<float> px = probe.Run();
        ExpectNoGLError(c.name);
        // fxPre / fxState see uv over the visible picture: i_uv / maxUV.
        Pixel p = ShaderProbe::At(px, 4, 1, 0);
        // The two functions return their extremes in opposite order. The pre-pass turns 1e6 and
        // -1e6 into 65000 and -65000, while the state pass turns -5 and 1e6 into 0 and 65000.
        EXPECT_FLOAT_EQ(p[0], c.low == 0.f ? 0.f : 65000.f) << c.name;
        EXPECT_FLOAT_EQ(p[1], c.low == 0.f ? 65000.f : -65000.f) << c.name;
        EXPECT_NEAR(p[2], 1.5f / 4.f, 1e-5f) << c.name;
        EXPECT_NEAR(p[3], 0.5f / 2.f, 1e-5f) << c.name;
    }
}

TEST_F(AssembledTextTest, WrapperMainDisplacesSamplingByTheInertiaField) {
    // The effect reports where it samples; i_uv becomes the displaced fxUV.
    const std::string effect = "void main() { fragColor = vec4( i_uv, fxUV0 ); }\n";
    const float maxU = 0.5f, maxV = 0.75f;
    struct Case {
        const char* name;
        bool genericInertia;
        float inertia;
        float dx, dy;  // the shift the inertia field holds, in uv
        bool expectMoved;
    } const cases[] = {
        {"by the field", true, 1.f, 0.003f, 0.f, true},
        {"both directions", true, 2.f, -0.004f, 0.008f, true},
        {"inertia zero", true, 0.f, 0.01f, 0.f, false},
        {"switch off", false, 1.f, 0.01f, 0.f, false},
    };
    for (const auto& c : cases) {
        ShaderProbe probe(EffectFragment(fx::AssembleMainText(effect, {c.genericInertia, false, false, false})), 4,
                          4, ffglex::kEffectVertexShader);
        ASSERT_TRUE(probe.ok()) << c.name << "\n" << probe.log();
        // The raw spring holds another displacement, so reading it instead shows.
        probe::FloatTexture phys(1, 1, {0.f, 0.f, 0.011f, -0.007f});
        probe::FloatTexture shift(1, 1, {c.dx, c.dy, 0.f, 1.f});
        probe.BindTexture("physField", 5, phys.id());
        probe.BindTexture("inertiaField", 15, shift.id());
        probe.SetFloat("Inertia", c.inertia);
        probe.SetVec2("maxUV", maxU, maxV);
        probe.SetVec2("resolution", 64.f, 36.f);
        std::vector<float> px = probe.Run();
        ExpectNoGLError(c.name);
        const float sx = c.expectMoved ? c.dx : 0.f, sy = c.expectMoved ? c.dy : 0.f;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                Pixel p = ShaderProbe::At(px, 4, x, y);
                float iu = (static_cast<float>(x) + 0.5f) / 4.f * maxU;
                float iv = (static_cast<float>(y) + 0.5f) / 4.f * maxV;
                EXPECT_NEAR(p[0], iu - sx * maxU, 2e-6f) << c.name << " at " << x << "," << y;
                EXPECT_NEAR(p[1], iv - sy * maxV, 2e-6f) << c.name << " at " << x << "," << y;
                EXPECT_NEAR(p[2], iu, 1e-6f) << c.name;  // fxUV0 is never displaced
                EXPECT_NEAR(p[3], iv, 1e-6f) << c.name;
            }
        }
    }
}

// What the inertia field makes of an even spring displacement D: the shift
// the wrapper applies, D clamped to 0.02 uv, faded in from 0.0015 uv to 0.005
// uv (no micro-jitter at rest) and scaled by Inertia, in picture heights
// (across: uv over aspYX).
TEST_F(AssembledTextTest, InertiaFieldHoldsTheClampedFadedShiftScaledByInertia) {
    auto expectedShift = [](float dx, float dy, float inertia) {
        float dl = std::sqrt(dx * dx + dy * dy);
        float scale = dl > 0.02f ? 0.02f / dl : 1.f;
        float t = std::min(std::max((dl - 0.0015f) / (0.005f - 0.0015f), 0.f), 1.f);
        float fade = t * t * (3.f - 2.f * t);
        return std::array<float, 2>{dx * scale * fade * inertia, dy * scale * fade * inertia};
    };
    struct Case {
        const char* name;
        float inertia, aspYX;
        float dx, dy;  // the spring displacement everywhere, uv
    } const cases[] = {
        {"fade band", 1.f, 0.5625f, 0.003f, 0.f},
        {"clamped to 0.02", 1.5f, 0.5625f, 0.03f, -0.04f},
        {"below threshold", 1.f, 0.5625f, 0.001f, 0.001f},
        {"both directions, tall", 2.f, 2.f, -0.004f, 0.008f},
    };
    for (const auto& c : cases) {
        ShaderProbe probe(fx::kInertiaFS, 4, 4, fx::kPassVS);
        ASSERT_TRUE(probe.ok()) << probe.log();
        probe::FloatTexture phys(1, 1, {0.3f, -0.2f, c.dx, c.dy});
        probe.BindTexture("physTex", 0, phys.id());
        probe.SetFloat("aspYX", c.aspYX);
        probe.SetFloat("inertia", c.inertia);
        probe.SetInt("gridWidth", 4);
        probe.SetInt("gridHeight", 4);
        probe.SetInt("rowLength", 4);
        std::vector<float> px = probe.Run();
        ExpectNoGLError(c.name);
        const auto want = expectedShift(c.dx, c.dy, c.inertia);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(px[size_t(i) * 4], want[0] / c.aspYX, 2e-6f) << c.name;
            EXPECT_NEAR(px[size_t(i) * 4 + 1], want[1], 2e-6f) << c.name;
        }
    }
}

// The low-pass writes its grid row after row into rows of any length, the
// tail past the grid's end 0; the slope limit reads that layout as the grid
// itself. A spring displacement that varies everywhere, so that a texel out
// of place shows, and linearly, so that inside the grid the disc's mean is
// the displacement at the mean of its taps: each texel samples its own place.
TEST_F(AssembledTextTest, InertiaStripHoldsTheGridRowAfterRow) {
    constexpr int kWidth = 6, kHeight = 5, kRow = 8, kRows = (kWidth * kHeight + kRow - 1) / kRow;
    constexpr float kAspYX = 0.5625f, kInertia = 2.f;
    auto spring = [](double u, double v) { return std::array<double, 2>{0.006 + 0.003 * u, 0.004 + 0.004 * v}; };
    std::vector<float> texels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto d = spring((x + 0.5) / kWidth, (y + 0.5) / kHeight);
            texels.insert(texels.end(), {0.f, 0.f, float(d[0]), float(d[1])});
        }
    probe::FloatTexture phys(kWidth, kHeight, texels);
    auto lowPass = [&](int width, int height, int rowLength) {
        ShaderProbe probe(fx::kInertiaFS, width, height, fx::kPassVS);
        EXPECT_TRUE(probe.ok()) << probe.log();
        probe.BindTexture("physTex", 0, phys.id());
        probe.SetFloat("aspYX", kAspYX);
        probe.SetFloat("inertia", kInertia);
        probe.SetInt("gridWidth", kWidth);
        probe.SetInt("gridHeight", kHeight);
        probe.SetInt("rowLength", rowLength);
        return probe.Run();
    };
    const std::vector<float> grid = lowPass(kWidth, kHeight, kWidth), strip = lowPass(kRow, kRows, kRow);
    ExpectNoGLError("low-pass");
    ASSERT_EQ(strip.size(), size_t(kRow * kRows * 4));
    for (size_t i = 0; i < strip.size(); ++i)
        EXPECT_EQ(strip[i], i < grid.size() ? grid[i] : 0.f) << "texel " << i / 4 << " channel " << i % 4;
    // The 64 taps' mean offset, in uv, as the pass places them.
    double meanU = 0.0, meanV = 0.0;
    for (int k = 0; k < 64; ++k) {
        const double rr = 0.04 * std::sqrt((k + 0.5) / 64.0), angle = 2.39996 * k;
        meanU += std::cos(angle) * rr * kAspYX / 64.0;
        meanV += std::sin(angle) * rr / 64.0;
    }
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x) {
            const auto d = spring((x + 0.5) / kWidth + meanU, (y + 0.5) / kHeight + meanV);  // never faded nor clamped
            const size_t at = size_t(y * kWidth + x) * 4;
            // The filter's weights are fixed point, in 256ths of a texel: a few
            // millionths; a place off by a texel is a thousandth here.
            EXPECT_NEAR(grid[at], d[0] * kInertia / kAspYX, 1e-5) << "texel " << x << "," << y;
            EXPECT_NEAR(grid[at + 1], d[1] * kInertia, 1e-5) << "texel " << x << "," << y;
        }

    auto limit = [&](const probe::FloatTexture& shift, float alongX, int rowLength) {
        ShaderProbe probe(fx::kShiftSlopeFS, kWidth, kHeight, fx::kPassVS);
        EXPECT_TRUE(probe.ok()) << probe.log();
        probe.BindTexture("shiftTex", 0, shift.id());
        probe.SetVec2("along", alongX, 1.f - alongX);
        probe.SetInt("reach", 6);
        probe.SetFloat("rise", 0.0005f);
        probe.SetFloat("aspYX", kAspYX);
        probe.SetFloat("last", 0.f);
        probe.SetInt("gridWidth", kWidth);
        probe.SetInt("gridHeight", kHeight);
        probe.SetInt("rowLength", rowLength);
        return probe.Run();
    };
    probe::FloatTexture asGrid(kWidth, kHeight, grid), asStrip(kRow, kRows, strip);
    for (float alongX : {1.f, 0.f}) {
        const std::vector<float> direct = limit(asGrid, alongX, 0);
        EXPECT_EQ(limit(asStrip, alongX, kRow), direct) << (alongX > 0.f ? "along rows" : "along columns");
        EXPECT_NE(direct, grid) << "the limit changes this field";
    }
    ExpectNoGLError("slope limit");
}

// The limit on the shift's slope along a row: each component moves towards
// zero, never past it, until it changes by at most `rise` a texel; a shift
// that does so already stays as it is. The reach the frame rules give for the
// largest shift is enough for a step from the largest of one sign to the
// largest of the other.
TEST_F(AssembledTextTest, ShiftSlopeLimitTurnsStepsIntoRampsTowardsZero) {
    constexpr int kTexels = 48;
    const float aspYX = 0.5625f, inertia = 2.f;
    const fx::ShiftSlopeRun run = fx::ShiftSlopeAlongRows(kTexels, aspYX, inertia);
    const float largest = 0.02f * inertia / aspYX;  // across, in picture heights
    struct Case {
        const char* name;
        float (*shift)(int i, float largest, float rise);
    } const cases[] = {
        {"step up from zero", [](int i, float m, float) { return i < 20 ? 0.f : m; }},
        {"step across zero", [](int i, float m, float) { return i < 24 ? -m : m; }},
        {"spike", [](int i, float m, float) { return i == 30 ? -m : 0.f; }},
        {"smooth already", [](int i, float, float rise) { return 0.9f * rise * float(i - 24); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> texels(kTexels * 4, 0.f);
        for (int i = 0; i < kTexels; ++i) {
            texels[size_t(i) * 4] = c.shift(i, largest, run.rise);
            texels[size_t(i) * 4 + 1] = -0.5f * c.shift(i, largest, run.rise);
        }
        ShaderProbe probe(fx::kShiftSlopeFS, kTexels, 1, fx::kPassVS);
        ASSERT_TRUE(probe.ok()) << probe.log();
        probe::FloatTexture field(kTexels, 1, texels);
        probe.BindTexture("shiftTex", 0, field.id());
        probe.SetVec2("along", 1.f, 0.f);
        probe.SetInt("reach", run.reach);
        probe.SetFloat("rise", run.rise);
        probe.SetFloat("aspYX", aspYX);
        probe.SetFloat("last", 0.f);
        probe.SetInt("gridWidth", kTexels);
        probe.SetInt("gridHeight", 1);
        probe.SetInt("rowLength", 0);
        const std::vector<float> px = probe.Run();
        ExpectNoGLError(c.name);
        for (int ch = 0; ch < 2; ++ch) {
            // The reference: the largest field of that slope below the shift
            // where it is positive, the smallest above it where negative.
            for (int i = 0; i < kTexels; ++i) {
                float low = texels[size_t(i) * 4 + size_t(ch)], high = low;
                for (int j = 0; j < kTexels; ++j) {
                    const float f = texels[size_t(j) * 4 + size_t(ch)], d = run.rise * float(std::abs(i - j));
                    low = std::min(low, f + d);
                    high = std::max(high, f - d);
                }
                const float want = std::min(std::max(0.f, low), high);
                EXPECT_NEAR(px[size_t(i) * 4 + size_t(ch)], want, 1e-6f) << "texel " << i << " channel " << ch;
                if (i > 0)
                    EXPECT_LE(std::fabs(px[size_t(i) * 4 + size_t(ch)] - px[size_t(i - 1) * 4 + size_t(ch)]),
                              run.rise * 1.0001f);
            }
        }
        if (std::string(c.name) == "smooth already")
            for (int i = 0; i < kTexels; ++i) EXPECT_EQ(px[size_t(i) * 4], texels[size_t(i) * 4]) << i;
    }
    // The last run writes the shift in uv: across times aspYX.
    ShaderProbe probe(fx::kShiftSlopeFS, 2, 1, fx::kPassVS);
    probe::FloatTexture field(2, 1, {0.01f, -0.02f, 0.f, 1.f, 0.01f, -0.02f, 0.f, 1.f});
    probe.BindTexture("shiftTex", 0, field.id());
    probe.SetVec2("along", 0.f, 1.f);
    probe.SetInt("reach", 3);
    probe.SetFloat("rise", 0.001f);
    probe.SetFloat("aspYX", aspYX);
    probe.SetFloat("last", 1.f);
    probe.SetInt("gridWidth", 2);
    probe.SetInt("gridHeight", 1);
    probe.SetInt("rowLength", 0);
    const std::vector<float> px = probe.Run();
    EXPECT_NEAR(px[0], 0.01f * aspYX, 1e-7f);
    EXPECT_NEAR(px[1], -0.02f, 1e-7f);
}

// Source and target are both 2x2, so each pixel centre falls on a texel centre and the values can
// be compared exactly. The -2 and 7 among them show that the copy does not clamp to 0..1.
TEST_F(AssembledTextTest, BlitCopiesItsSourceUnchanged) {
    ShaderProbe probe(fx::kBlitFS, 2, 2, fx::kPassVS);
    ASSERT_TRUE(probe.ok()) << probe.log();
    const std::vector<float> texels = {0.1f, 0.2f, 0.3f, 0.4f, 1.f,  0.f,  0.5f, 1.f,
                                       -2.f, 7.f,  0.f,  0.25f, 0.9f, 0.8f, 0.7f, 0.6f};
    probe::FloatTexture src(2, 2, texels);
    probe.BindTexture("src", 0, src.id());
    std::vector<float> px = probe.Run();
    ExpectNoGLError("blit");
    EXPECT_EQ(px, texels);
}

// ---------------------------------------------------------------- library values

// Many small expressions in one shader: pixel i of a row evaluates case i.
struct ExprCase {
    std::string expr;  // GLSL giving a vec4; may use `zero` (0) and `special` (NaN, +inf, -inf, 0)
    Pixel expected;
    float tolerance;
};

class LibraryValueTest : public GLTest {
protected:
    void ExpectCases(const std::vector<ExprCase>& cases,
                     const std::function<void(ShaderProbe&)>& setUniforms = nullptr) {
        std::string body = "uniform float zero;\nuniform vec4 special;\nvec4 probeCase( int i )\n{\n";
        for (size_t i = 0; i < cases.size(); ++i)
            body += "\tif( i == " + std::to_string(i) + " ) return vec4( " + cases[i].expr + " );\n";
        body += "\treturn vec4( -7.0 );\n}\nvoid main() { fragColor = probeCase( int( gl_FragCoord.x ) ); }\n";

        const int n = static_cast<int>(cases.size());
        ShaderProbe probe(LibraryFragment(body), n, 1);
        ASSERT_TRUE(probe.ok()) << probe.log();
        probe.SetFloat("zero", 0.f);
        const float inf = std::numeric_limits<float>::infinity();
        probe.SetVec4("special", std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.f);
        if (setUniforms) setUniforms(probe);
        std::vector<float> px = probe.Run();
        ExpectNoGLError("draw");
        for (int i = 0; i < n; ++i) {
            Pixel got = ShaderProbe::At(px, n, i, 0);
            for (int k = 0; k < 4; ++k) {
                // EXPECT_NEAR fails on NaN, which is what the guards must prevent.
                EXPECT_NEAR(got[k], cases[i].expected[k], cases[i].tolerance)
                    << cases[i].expr << " component " << k;
            }
        }
    }
};

TEST_F(LibraryValueTest, GuardedMathStaysInsideTheDomain) {
    const float log1e30 = std::log(1e-30f), log2e30 = std::log2(1e-30f);
    ExpectCases({
        // plain names: the rewrite must route them to the guards
        {"sqrt( zero - 4.0 ), sqrt( vec2( zero - 1.0, 9.0 ) ), sqrt( 0.25 )", {0.f, 0.f, 3.f, 0.5f}, 1e-6f},
        {"pow( zero, 0.5 ), pow( zero, zero ), pow( vec2( zero - 8.0, 4.0 ), vec2( 2.0, 0.5 ) )",
         {0.f, 1.f, 0.f, 2.f}, 1e-5f},
        {"log( zero ), log2( zero - 1.0 ), log( vec3( 1.0, zero, 2.718281828 ) ).xz",
         {log1e30, log2e30, 0.f, 1.f}, 1e-3f},
        {"atan( zero, zero ), atan( 1.0, zero - 1.0 ), atan( zero, zero - 1.0 ), atan( 1.0 + zero )",
         {0.f, 2.35619449f, 3.14159265f, 0.78539816f}, 1e-5f},
        {"normalize( vec3( zero ) ), normalize( vec4( zero ) ).x", {0.f, 0.f, 1.f, 0.f}, 1e-6f},
        {"normalize( vec2( zero ) ), normalize( vec2( 3.0, 4.0 ) + zero )", {0.f, 0.f, 0.6f, 0.8f}, 1e-6f},
        {"smoothstep( 0.5, 0.5 + zero, 0.4 ), smoothstep( 0.5, 0.5 + zero, 0.5 ), "
         "smoothstep( 0.5, 0.5 + zero, 0.6 ), smoothstep( 0.2, 0.6, 0.3 + zero )",
         {0.f, 1.f, 1.f, 0.15625f}, 1e-6f},
        {"smoothstep( vec3( 0.0, 1.0, 0.5 ), vec3( 1.0, 1.0 + zero, 0.5 ), vec3( 0.5, 0.9, 0.7 ) ), zero",
         {0.5f, 0.f, 1.f, 0.f}, 1e-6f},
        {"smoothstep( 0.0, 1.0 + zero, vec4( -1.0, 0.25, 0.5, 2.0 ) )", {0.f, 0.15625f, 0.5f, 1.f}, 1e-6f},
        // the guarded forms called directly
        {"fxSqrt( -1.0 - zero ), fxPow( zero, 3.0 ), fxAtan( zero, zero ), fxNormalize( vec3( zero ) ).z",
         {0.f, 0.f, 0.f, 1.f}, 1e-6f},
        // every vector overload, each with a value outside the domain
        {"pow( vec3( zero - 8.0, 4.0, 9.0 ), vec3( 2.0, 0.5, 0.5 ) ), zero", {0.f, 2.f, 3.f, 0.f}, 1e-5f},
        {"pow( vec4( zero - 1.0, 16.0, 1.0, 4.0 ), vec4( 0.5 ) )", {0.f, 4.f, 1.f, 2.f}, 1e-5f},
        {"sqrt( vec3( zero - 1.0, 4.0, 16.0 ) ), sqrt( zero - 2.0 )", {0.f, 2.f, 4.f, 0.f}, 1e-6f},
        {"sqrt( vec4( zero - 1.0, 1.0, 0.25, 9.0 ) )", {0.f, 1.f, 0.5f, 3.f}, 1e-6f},
        {"log2( vec3( zero, 8.0, 1.0 ) ), log2( 4.0 + zero )", {log2e30, 3.f, 0.f, 2.f}, 1e-3f},
    });
}

TEST_F(LibraryValueTest, OutputGuardsAndColourHelpers) {
    // grad4 reference straight from its definition.
    auto grad4 = [](float t, const std::array<float, 3>* stops) {
        float u = std::min(std::max(t, 0.f), 1.f) * 3.f;
        int seg = u < 1.f ? 0 : (u < 2.f ? 1 : 2);
        float f = u - static_cast<float>(seg);
        Pixel out{};
        for (int k = 0; k < 3; ++k) out[k] = stops[seg][k] + (stops[seg + 1][k] - stops[seg][k]) * f;
        return out;
    };
    const std::array<float, 3> stops[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    const char* const gradCall = "vec3( 1.0, 0.0, 0.0 ), vec3( 0.0, 1.0, 0.0 ), vec3( 0.0, 0.0, 1.0 ), vec3( 1.0 ) ), 0.0";

    ExpectCases({
        {"safePM( vec4( 1.0, 0.5, 0.2, 0.4 ) )", {0.4f, 0.4f, 0.2f, 0.4f}, 1e-6f},
        {"safePM( vec4( 0.5, special.x, 0.2, 0.4 ) )", {0.f, 0.f, 0.f, 0.f}, 0.f},
        {"safePM( vec4( special.y, 0.5, 0.2, 0.4 ) )", {0.f, 0.f, 0.f, 0.f}, 0.f},
        {"safePM( vec4( 0.5, 0.5, 0.2, special.z ) )", {0.f, 0.f, 0.f, 0.f}, 0.f},
        {"safePM( vec4( 2.0, -1.0, 0.5, 1.5 ) )", {1.f, 0.f, 0.5f, 1.f}, 1e-6f},
        {"safePM( vec4( 0.9, 0.1, 0.1, 0.0 ) )", {0.f, 0.f, 0.f, 0.f}, 1e-6f},
        {"outPM( vec3( 0.5, 2.0, -1.0 ), 1.5 )", {0.5f, 1.f, 0.f, 1.f}, 1e-6f},
        {"outPM( vec3( 0.5 ), -0.2 )", {0.f, 0.f, 0.f, 0.f}, 1e-6f},
        {"outPM( vec3( 0.8, 0.4, 0.2 ), 0.5 )", {0.4f, 0.2f, 0.1f, 0.5f}, 1e-6f},
        {std::string("grad4( -1.0, ") + gradCall, grad4(-1.f, stops), 1e-6f},
        {std::string("grad4( 2.0, ") + gradCall, grad4(2.f, stops), 1e-6f},
        {std::string("grad4( 0.5, ") + gradCall, grad4(0.5f, stops), 1e-6f},
        {std::string("grad4( 0.25, ") + gradCall, grad4(0.25f, stops), 1e-6f},
        {std::string("grad4( 0.9, ") + gradCall, grad4(0.9f, stops), 1e-6f},
        {"hex( 0xFF8000 ), 0.0", {1.f, 128.f / 255.f, 0.f, 0.f}, 1e-6f},
        {"hex( 0x123456 ), 0.0", {0x12 / 255.f, 0x34 / 255.f, 0x56 / 255.f, 0.f}, 1e-6f},
        // one channel at a time, so a swapped or rounded weight shows
        {"luma( vec3( 1.0, 0.0, 0.0 ) ), luma( vec3( 0.0, 1.0, 0.0 ) ), luma( vec3( 0.0, 0.0, 1.0 ) ), "
         "luma( vec3( 0.5, 0.25, 2.0 ) )",
         {0.299f, 0.587f, 0.114f, 0.5f * 0.299f + 0.25f * 0.587f + 2.f * 0.114f}, 1e-6f},
    });
}

// Studio 3D's shadows, as make3DPM and the studio grid lay them under the
// picture: black, at most 90 % however much shadow an effect asks for, and
// only where the picture leaves room.
TEST_F(LibraryValueTest, StudioShadowsAreBlackCappedAndUnderThePicture) {
    // _make3DLit( fx, uv, light, rimLight, tube, shadows, relief, shadow )
    const char* const lit = "_make3DLit( vec4( %s ), vec2( 0.5 ), vec4( 1.0 ), 0.0, vec3( 0.0 ), %s, 0.0, %s )";
    auto call = [&](const char* fx, const char* shadows, const char* amount) {
        char text[256];
        std::snprintf(text, sizeof text, lit, fx, shadows, amount);
        return std::string(text);
    };
    ExpectCases({
        {"fxStudioShadows( 1.0, 1.0 ), fxStudioShadows( 0.3, 0.45 ), fxStudioShadows( 0.05, 0.3 ), zero",
         {0.9f, 0.45f, 0.f, 0.f}, 1e-6f},
        {call("zero", "0.9", "0.5"), {0.f, 0.f, 0.f, 0.45f}, 1e-6f},
        {call("zero", "0.9", "2.0"), {0.f, 0.f, 0.f, 0.9f}, 1e-6f},
        {call("zero", "0.9", "0.0"), {0.f, 0.f, 0.f, 0.f}, 1e-6f},
        // relief 0 leaves the colour as it is: the shadow fills what its alpha leaves
        {call("0.25, 0.125, 0.05, 0.5", "0.9", "2.0"), {0.25f, 0.125f, 0.05f, 0.5f + 0.9f * 0.5f * 0.5f}, 1e-6f},
        {call("0.5, 0.25, 0.1, 1.0", "0.9", "2.0"), {0.5f, 0.25f, 0.1f, 1.f}, 1e-6f},
    });
}

TEST_F(LibraryValueTest, BrandWidthsOfTheLinesThatExistOnly) {
    // Two lines; a third row holds a width that must not show.
    ExpectCases({{"brandW( 0 ), brandW( 1 ), brandW( -1 ), brandW( 2 )", {3.5f, 1.25f, 0.f, 0.f}, 1e-6f}},
                [](ShaderProbe& probe) {
                    probe.SetInt("brandLines", 2);
                    probe.SetVec4("brandRow[0]", 0.5f, 0.1f, 0.f, 3.5f);
                    probe.SetVec4("brandRow[1]", 0.25f, 0.2f, 0.1f, 1.25f);
                    probe.SetVec4("brandRow[2]", 1.f, 0.3f, 0.2f, 9.f);
                });
}

// ---------------------------------------------------------------- hashes

float Fract(float x) { return x - std::floor(x); }

// CPU versions of the hashes in float, written from their definitions.
float Hash11(float p) {
    // All constants carry the f suffix to keep the arithmetic in single precision like the
    // shader's. Fract throws away the leading digits, so the extra digits of a double calculation
    // would end up as a visibly different hash.
    p = Fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return Fract(p);
}

float Hash21(float px, float py) {
    // Two inputs fill three slots: x and z both come from px with the same factor, the CPU form of
    // fract( p.xyx * 0.1031 ).
    float x = Fract(px * 0.1031f), y = Fract(py * 0.1031f), z = Fract(px * 0.1031f);
    float d = x * (y + 33.33f) + y * (z + 33.33f) + z * (x + 33.33f);  // dot( p3, p3.yzx + 33.33 )
    // The dot product is finished before this line, so all three slots move by the same d. Adding
    // it while the products were still being summed would change the result.
    x += d, y += d, z += d;
    return Fract((x + y) * z);
}

std::array<float, 2> Hash22(float px, float py) {
    // Here each slot has its own factor, so x and z differ although both derive from px. That
    // keeps the two results, (x + y) * z and (x + z) * y, from being the same number.
    float x = Fract(px * 0.1031f), y = Fract(py * 0.1030f), z = Fract(px * 0.0973f);
    float d = x * (y + 33.33f) + y * (z + 33.33f) + z * (x + 33.33f);
    x += d, y += d, z += d;
    return {Fract((x + y) * z), Fract((x + z) * y)};
}

std::array<float, 3> Hash32(float px, float py) {
    float x = Fract(px * 0.1031f), y = Fract(py * 0.1030f), z = Fract(px * 0.0973f);
    // The slots are those of Hash22, but the dot product pairs them as y, x, z instead of y, z, x.
    // The first two results therefore differ from Hash22 for the same position.
    float d = x * (y + 33.33f) + y * (x + 33.33f) + z * (z + 33.33f);  // dot( p3, p3.yxz + 33.33 )
    x += d, y += d, z += d;
    return {Fract((x + y) * z), Fract((x + z) * y), Fract((y + z) * x)};
}

// Distance on the unit circle: a hash near 1 and one near 0 are neighbours.
float WrappedError(float a, float b) {
    // Expects both values in 0..1. For 0.998 and 0.003 the plain difference is 0.995, and the
    // wrapped one is 0.005.
    float d = std::fabs(a - b);
    return std::min(d, 1.f - d);
}

TEST_F(LibraryValueTest, HashesMatchTheirFormulas) {
    // Positions on a quarter grid are exact in float on both sides, so only the
    // rounding inside the hash differs; its last step multiplies values near
    // 30 to 100, which leaves a few 1e-3 of drift, far below what a wrong
    // constant or swizzle gives.
    const int w = 16, h = 16;
    // Five hash values do not fit into one pixel with the three of hash32, so the uniform which
    // selects the set and the same program is drawn twice. The grid runs over x from -2 to 1.75
    // and thus includes negative inputs.
    const std::string body =
        "uniform int which;\n"
        "void main()\n{\n"
        "\tvec2 p = floor( gl_FragCoord.xy ) * 0.25 + vec2( -2.0, 117.5 );\n"
        "\tif( which == 0 ) fragColor = vec4( hash21( p ), hash22( p ), hash11( p.x + p.y ) );\n"
        "\telse fragColor = vec4( hash32( p ), 0.0 );\n}\n";
    ShaderProbe probe(LibraryFragment(body), w, h);
    ASSERT_TRUE(probe.ok()) << probe.log();
    probe.SetInt("which", 0);
    std::vector<float> first = probe.Run();
    probe.SetInt("which", 1);
    std::vector<float> second = probe.Run();
    ExpectNoGLError("draw");

    // Two unrelated values would be this close, on the circle, in about one pixel out of fifty, so
    // a wrong formula cannot get through all 256 pixels by luck.
    const float tolerance = 0.01f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Must stay the same formula as p in the shader body; the hashes are so sensitive that
            // a slightly different position gives unrelated values.
            float px = static_cast<float>(x) * 0.25f - 2.f, py = static_cast<float>(y) * 0.25f + 117.5f;
            Pixel a = ShaderProbe::At(first, w, x, y);
            Pixel b = ShaderProbe::At(second, w, x, y);
            auto h22 = Hash22(px, py);
            auto h32 = Hash32(px, py);
            EXPECT_LT(WrappedError(a[0], Hash21(px, py)), tolerance) << "hash21 at " << px << "," << py;
            EXPECT_LT(WrappedError(a[1], h22[0]), tolerance) << "hash22.x at " << px << "," << py;
            EXPECT_LT(WrappedError(a[2], h22[1]), tolerance) << "hash22.y at " << px << "," << py;
            EXPECT_LT(WrappedError(a[3], Hash11(px + py)), tolerance) << "hash11 at " << px + py;
            for (int k = 0; k < 3; ++k)
                EXPECT_LT(WrappedError(b[k], h32[k]), tolerance) << "hash32[" << k << "] at " << px << "," << py;
        }
    }
}

float Mix(float a, float b, float t) { return a * (1.f - t) + b * t; }

// Blends the hashes of the four surrounding lattice points with smoothed weights. At whole-number
// positions both weights are 0 and the result is the hash of that very point.
float ValueNoise(float px, float py) {
    float ix = std::floor(px), iy = std::floor(py);
    float fx = px - ix, fy = py - iy;
    float ux = fx * fx * (3.f - 2.f * fx), uy = fy * fy * (3.f - 2.f * fy);
    return Mix(Mix(Hash21(ix, iy), Hash21(ix + 1.f, iy), ux), Mix(Hash21(ix, iy + 1.f), Hash21(ix + 1.f, iy + 1.f), ux),
               uy);
}

float Fbm2(float px, float py) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    float sum = 0.f, amplitude = 0.5f;
    for (int k = 0; k < 5; ++k) {
        sum += amplitude * ValueNoise(px, py);
        // Both rotated coordinates are computed from the old px and py before either is
        // overwritten; updating px first would spoil the second one.
        float rx = c * px - s * py, ry = s * px + c * py;  // rot2( 0.5 ) * p
        px = rx * 2.03f + 11.7f;
        py = ry * 2.03f + 11.7f;
        amplitude *= 0.5f;
    }
    // The five amplitudes 0.5, 0.25, 0.125, 0.0625 and 0.03125 add up to 0.96875, so the division
    // brings the range back to 0..1.
    return sum / 0.96875f;
}

// Two separate checks: the range is tested in all four views, and the value itself just in the two
// views near the origin. The shader also returns the position it used, so the CPU version starts
// from the same floats.
TEST_F(LibraryValueTest, Fbm2FollowsItsFormulaInsideUnitInterval) {
    const int w = 64, h = 36;
    ShaderProbe probe(LibraryFragment("uniform float scale;\nuniform vec2 offset;\n"
                                      "void main()\n{\n"
                                      "\tvec2 p = floor( gl_FragCoord.xy ) * scale + offset;\n"
                                      "\tfragColor = vec4( fbm2( p ), p, 0.0 );\n}\n"),
                      w, h);
    ASSERT_TRUE(probe.ok()) << probe.log();
    const struct {
        float scale, ox, oy;
    } views[] = {{0.05f, 0.f, 0.f}, {0.7f, -30.f, 4.5f}, {13.1f, 1e4f, -2e3f}, {0.003f, -5e3f, 7e3f}};
    // Each starts at the opposite end of the range, so the first pixel already replaces both.
    float lowest = 1.f, highest = 0.f;
    int compared = 0, matching = 0;
    for (const auto& v : views) {
        probe.SetFloat("scale", v.scale);
        probe.SetVec2("offset", v.ox, v.oy);
        std::vector<float> px = probe.Run();
        ExpectNoGLError("draw");
        for (size_t i = 0; i < px.size(); i += 4) {
            // Fatal, so a broken noise stops at the first bad pixel rather than printing
            // thousands. A NaN fails here as well, since comparisons with it are false.
            ASSERT_GE(px[i], 0.f) << "scale " << v.scale;
            ASSERT_LT(px[i], 1.f) << "scale " << v.scale;
            lowest = std::min(lowest, px[i]);
            highest = std::max(highest, px[i]);
            // At offsets in the thousands the fractional part of a position has few bits left, and
            // the octaves multiply the rounding further, so CPU and driver need not agree there.
            if (std::fabs(v.ox) < 100.f) {
                ++compared;
                if (std::fabs(px[i] - Fbm2(px[i + 1], px[i + 2])) < 4e-3f) ++matching;
            }
        }
    }
    // Guards against a flat result: a constant 0.5 would satisfy the range check but not these
    // two.
    EXPECT_LT(lowest, 0.3f);
    EXPECT_GT(highest, 0.7f);
    // Near the origin the value itself is checked against the CPU (given the exact position
    // the shader used). A hash whose last fract lands within rounding of 0 or 1 can flip to
    // the other end on one side, so a few positions may differ a lot; a wrong constant or
    // normalisation shifts nearly all of them.
    EXPECT_GT(matching, compared * 97 / 100) << matching << " of " << compared << " match the formula";
}

// CPU 3D simplex noise in float, step by step as the library defines it.
float Snoise(float vx, float vy, float vz) {
    // Reducing modulo 289 keeps the permutation exact in float. Its argument is at most 288 + 288
    // + 1 = 577, and (577 * 34 + 1) * 577 is about 11.3 million, below the 16.7 million up to
    // which a float holds every whole number.
    auto m289 = [](float x) { return x - std::floor(x * (1.f / 289.f)) * 289.f; };
    auto perm = [&](float x) { return m289((x * 34.f + 1.f) * x); };
    const float cx = 1.f / 6.f, cy = 1.f / 3.f;
    const float v[3] = {vx, vy, vz};
    // The skew by a third of the sum turns the simplex grid into a cubic one, where floor finds
    // the cell. The unskew by a sixth then brings the cell's origin back, so that x0 is the offset
    // from it in ordinary space.
    float skew = (vx + vy + vz) * cy;
    float i[3], x0[3];
    for (int k = 0; k < 3; ++k) i[k] = std::floor(v[k] + skew);
    float unskew = (i[0] + i[1] + i[2]) * cx;
    for (int k = 0; k < 3; ++k) x0[k] = v[k] - i[k] + unskew;
    // g = step( x0.yzx, x0.xyz ), l = 1 - g, i1 = min( g, l.zxy ), i2 = max( g, l.zxy )
    float g[3] = {x0[0] >= x0[1] ? 1.f : 0.f, x0[1] >= x0[2] ? 1.f : 0.f, x0[2] >= x0[0] ? 1.f : 0.f};
    // For x0 = (0.3, 0.2, 0.1), g is (1, 1, 0) and this is (1, 0, 0). The minimum i1 = (1, 0, 0)
    // steps along the largest axis first, and the maximum i2 = (1, 1, 0) adds the second largest.
    // These are the two middle corners of the simplex.
    float lzxy[3] = {1.f - g[2], 1.f - g[0], 1.f - g[1]};
    float i1[3], i2[3], x1[3], x2[3], x3[3];
    for (int k = 0; k < 3; ++k) {
        i1[k] = std::min(g[k], lzxy[k]);
        i2[k] = std::max(g[k], lzxy[k]);
        x1[k] = x0[k] - i1[k] + cx;
        x2[k] = x0[k] - i2[k] + cy;
        // The last corner is one step along all three axes: minus 1 plus three times a sixth,
        // which is minus 0.5.
        x3[k] = x0[k] - 0.5f;
    }
    // Must come after x0 is computed, since that needs the true cell and not the reduced one.
    for (int k = 0; k < 3; ++k) i[k] = m289(i[k]);
    float p[4];
    const float* corner[3] = {i1, i2, nullptr};
    for (int c = 0; c < 4; ++c) {
        // Corner 0 adds nothing and corner 3 adds 1 on each axis, so the table is read for corners
        // 1 and 2 alone and its null entry is never dereferenced.
        auto offset = [&](int axis) { return c == 0 ? 0.f : (c == 3 ? 1.f : corner[c - 1][axis]); };
        p[c] = perm(perm(perm(i[2] + offset(2)) + i[1] + offset(1)) + i[0] + offset(0));
    }
    const float n = 0.142857142857f;
    const float nsx = n * 2.f, nsy = n * 0.5f - 1.f, nsz = n;
    float gx[4], gy[4], h[4];
    for (int c = 0; c < 4; ++c) {
        // Keeps p modulo 49 and splits it into a 7 by 7 grid position. For j = 17 the column is 2
        // and the row 3, giving gx = 2 * 2/7 - 13/14 = -0.357, gy = -0.071 and h = 0.571.
        float j = p[c] - 49.f * std::floor(p[c] * nsz * nsz);
        float xf = std::floor(j * nsz);
        float yf = std::floor(j - 7.f * xf);
        gx[c] = xf * nsx + nsy;
        gy[c] = yf * nsx + nsy;
        h[c] = 1.f - std::fabs(gx[c]) - std::fabs(gy[c]);
        // a0 / a1: fold the gradients of the lower half outwards
        float sh = h[c] <= 0.f ? -1.f : 0.f;
        // The sign of each coordinate, taken before either is changed: floor gives -1 for
        // negatives, hence -1, and 0 otherwise, hence 1. With j = 0 both coordinates are -0.929
        // and h is -0.857, so each is folded to 0.071.
        float sx = std::floor(gx[c]) * 2.f + 1.f, sy = std::floor(gy[c]) * 2.f + 1.f;
        gx[c] += sx * sh;
        gy[c] += sy * sh;
    }
    const float* xs[4] = {x0, x1, x2, x3};
    float sum = 0.f;
    for (int c = 0; c < 4; ++c) {
        // First-order approximation of one over the gradient's length, taken from its squared
        // length; it avoids a square root and has to match the library's constants to give the
        // same values.
        float norm = 1.79284291400159f - 0.85373472095314f * (gx[c] * gx[c] + gy[c] * gy[c] + h[c] * h[c]);
        float d = xs[c][0] * xs[c][0] + xs[c][1] * xs[c][1] + xs[c][2] * xs[c][2];
        // A corner whose squared distance is 0.6 or more contributes nothing. Without the clamp
        // the negative difference would become positive again when squared.
        float m = std::max(0.6f - d, 0.f);
        m = m * m;
        sum += m * m * norm * (gx[c] * xs[c][0] + gy[c] * xs[c][1] + h[c] * xs[c][2]);
    }
    // Scales the sum to roughly -1..1.
    return 42.f * sum;
}

// rimTube3 leaves out the lump noise where even the largest lump cannot
// reach the tube. Against the library text without that shortcut, over a
// field whose wide blur climbs from 0 to 1 across the picture, the tube comes
// out the same for thin and wide tubes, both insets and lumps of either sign.
TEST_F(LibraryValueTest, RimTubeSkipsTheLumpsOnlyWhereTheyCannotReachTheTube) {
    // The reference: the same text without the line that returns early before the lumps.
    std::string straight = fx::kCommonLibrary;
    // Finds the shortcut by its text. If that line is reworded the search fails, and the assertion
    // reports it before erase would throw on the missing position.
    const size_t at = straight.find("\tif( level ");
    ASSERT_NE(at, std::string::npos) << "the shortcut line moved";
    // The count includes the newline, so the whole line disappears and its neighbours stay intact.
    straight.erase(at, straight.find('\n', at) + 1 - at);

    const int w = 480, h = 256;
    const std::string body =
        "uniform vec4 tube;  // width, inset, lumpy\n"
        "void main() { fragColor = rimTube3( gl_FragCoord.xy / resolution, tube.x, vec3( 0.2, 0.3, 0.4 ), "
        "vec3( 0.9, 0.8, 0.7 ), vec3( 1.0 ), 0.9, tube.y, tube.z ); }\n";
    ShaderProbe fast(LibraryFragment(body), w, h), reference(LibraryFragment(body, straight), w, h);
    ASSERT_TRUE(fast.ok() && reference.ok()) << fast.log() << reference.log();
    std::vector<float> texels(size_t(w) * h * 4);
    // Blue rises from 0 at the left edge to 1 at the right, and the other channels stay 0. One
    // picture thereby runs through all levels of the blur, both where the tube lies and where the
    // shortcut applies.
    for (size_t i = 0; i < texels.size(); i += 4) texels[i + 2] = float((i / 4) % size_t(w)) / float(w - 1);
    probe::FloatTexture field(w, h, texels, GL_LINEAR);

    const struct {
        float width, inset, lumpy, time;
    } cases[] = {{0.6f, 0.35f, 0.55f, 0.f}, {1.f, 0.f, 1.f, 3.7f}, {0.05f, -0.8f, 2.f, 11.f}, {0.6f, 0.35f, -0.9f, 5.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", lumpy " + std::to_string(c.lumpy));
        std::vector<float> got, want;
        // Both programs get identical inputs, so a difference in the result can come from the
        // removed line alone.
        for (ShaderProbe* probe : {&fast, &reference}) {
            probe->BindTexture("maskField", 1, field.id());
            probe->SetVec2("resolution", float(w), float(h));
            probe->SetVec2("fieldTexel", 1.f / w, 1.f / h);
            probe->SetFloat("time", c.time);
            probe->SetVec4("tube", c.width, c.inset, c.lumpy, 0.f);
            (probe == &fast ? got : want) = probe->Run();
        }
        ExpectNoGLError("draw");
        int misses = 0, covered = 0;
        for (size_t i = 0; i < got.size(); i += 4) {
            // Counted on the reference, so a faulty shortcut cannot influence the coverage checks
            // below.
            covered += want[i + 3] > 0.f ? 1 : 0;
            for (size_t k = 0; k < 4; ++k)
                if (std::fabs(got[i + k] - want[i + k]) > 1e-6f && ++misses <= 3)
                    ADD_FAILURE() << "pixel " << (i / 4) % size_t(w) << ", " << i / 4 / size_t(w) << " channel " << k
                                  << ": " << got[i + k] << ", want " << want[i + k];
        }
        EXPECT_EQ(misses, 0);
        // Without these bounds the comparison could pass emptily. More than 256 covered pixels
        // means that there is a tube to compare; fewer than half of the 122880 means there is
        // plenty of empty area for the shortcut to skip.
        EXPECT_GT(covered, h) << "the tube is drawn";
        EXPECT_LT(covered, w * h / 2) << "and most pixels are clear";
    }
}

// The shader returns the noise along with the position it used, and the CPU version evaluates
// exactly that position. The four z slices include a negative one and one far from the origin, and
// x and y go below zero too.
TEST_F(LibraryValueTest, SimplexNoiseFollowsItsFormula) {
    const int w = 32, h = 16;
    ShaderProbe probe(LibraryFragment("uniform float z;\n"
                                      "void main()\n{\n"
                                      "\tvec3 v = vec3( floor( gl_FragCoord.xy ) * vec2( 0.37, 0.29 ) - vec2( 3.0, 1.5 ), z );\n"
                                      "\tfragColor = vec4( snoise( v ), v );\n}\n"),
                      w, h);
    ASSERT_TRUE(probe.ok()) << probe.log();
    int compared = 0, matching = 0;
    float lowest = 1.f, highest = -1.f;
    for (float z : {0.f, 0.4f, -7.25f, 31.6f}) {
        probe.SetFloat("z", z);
        std::vector<float> px = probe.Run();
        ExpectNoGLError("draw");
        for (size_t i = 0; i < px.size(); i += 4) {
            ++compared;
            if (std::fabs(px[i] - Snoise(px[i + 1], px[i + 2], px[i + 3])) < 1e-3f) ++matching;
            lowest = std::min(lowest, px[i]);
            highest = std::max(highest, px[i]);
        }
    }
    // A gradient pick can flip at a floor() boundary under rounding; a wrong step flips most.
    EXPECT_GT(matching, compared * 97 / 100) << matching << " of " << compared << " match the formula";
    // The upper and lower limits leave a little room beyond 1 in either direction, while the two
    // after them demand real variation, which a noise stuck near zero would not show.
    EXPECT_GE(lowest, -1.05f);
    EXPECT_LE(highest, 1.05f);
    EXPECT_LT(lowest, -0.4f);
    EXPECT_GT(highest, 0.4f);
}

// ---------------------------------------------------------------- input picture and mask

// Four premultiplied texels side by side, each drawn by one pixel.
class InputPictureTest : public LibraryValueTest {
protected:
    static constexpr int kTexels = 4;
    const std::vector<float> texels_ = {
        0.15f, 0.15f, 0.15f, 0.5f,  // grey 0.3 at half coverage
        1.f,   1.f,   1.f,   0.f,   // bright but fully transparent
        0.8f,  0.1f,  0.2f,  0.8f,  // straight (1, 0.125, 0.25)
        0.02f, 0.02f, 0.02f, 1.f,   // dark, opaque
    };
    // Undoes the premultiplication. At an alpha of 1e-4 or less the colour is black, which avoids
    // dividing by zero for the transparent texel. The last component is unused and stays 0.
    Pixel Straight(int i) const {
        float a = texels_[i * 4 + 3];
        if (a <= 1e-4f) return {0.f, 0.f, 0.f, 0.f};
        return {texels_[i * 4] / a, texels_[i * 4 + 1] / a, texels_[i * 4 + 2] / a, 0.f};
    }
    // The weights add up to 1, so a grey keeps its value: texel 0 has a luma of 0.3.
    static float Luma(const Pixel& c) { return c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f; }
};

// Pixel i samples the centre of texel i, so each of the four results belongs to one known input
// colour. Scope 0 gives full coverage whatever the source; otherwise the source picks alpha, luma
// key or the whole picture.
TEST_F(InputPictureTest, MaskAtFollowsScopeAndMaskSource) {
    ShaderProbe probe(LibraryFragment("void main() { fragColor = vec4( maskAt( gl_FragCoord.xy / vec2( 4.0, 1.0 ) ) ); }\n"),
                      kTexels, 1);
    ASSERT_TRUE(probe.ok()) << probe.log();
    probe::FloatTexture input(kTexels, 1, texels_);
    probe.BindTexture("inputTexture", 0, input.id());
    probe.SetVec2("maxUV", 1.f, 1.f);

    auto smoothstep = [](float e0, float e1, float x) {
        float t = std::min(std::max((x - e0) / (e1 - e0), 0.f), 1.f);
        return t * t * (3.f - 2.f * t);
    };
    // Names the rule a row expects, from which the value for each texel is worked out in the loop.
    enum Expect { kOne, kAlpha, kLumaKey };
    const struct {
        const char* name;
        float scope, source, key;
        Expect expect;
    } cases[] = {
        {"full frame ignores the source", 0.f, 1.f, 0.3f, kOne},
        {"full frame ignores alpha", 0.f, 0.f, 0.3f, kOne},
        {"person alpha", 1.f, 0.f, 0.3f, kAlpha},
        {"person luma key", 1.f, 1.f, 0.3f, kLumaKey},
        {"source rounds to luma, key at black", 1.f, 0.6f, 0.f, kLumaKey},
        {"whole picture mode", 1.f, 2.f, 0.3f, kOne},
    };
    for (const auto& c : cases) {
        probe.SetFloat("Scope", c.scope);
        // The source is a float and is expected to be rounded, so 0.6 selects the luma key just as
        // 1 does.
        probe.SetFloat("Mask_Source", c.source);
        probe.SetFloat("Luma_Key", c.key);
        std::vector<float> px = probe.Run();
        ExpectNoGLError(c.name);
        for (int i = 0; i < kTexels; ++i) {
            float a = texels_[i * 4 + 3];
            // Stays at 1 for kOne, where even the transparent texel counts as fully covered.
            float expected = 1.f;
            if (c.expect == kAlpha) expected = a;
            if (c.expect == kLumaKey)
                expected = smoothstep(c.key - 0.04f, c.key + 0.04f, Luma(Straight(i))) * (a >= 1e-4f ? 1.f : 0.f);
            EXPECT_NEAR(px[i * 4], expected, 1e-4f) << c.name << ", texel " << i;
        }
    }
    // The key threshold itself sits in the middle of the soft band.
    probe.SetFloat("Scope", 1.f);
    probe.SetFloat("Mask_Source", 1.f);
    // Uses the input and maxUV still set from above. With the key equal to texel 0's luma, t is
    // 0.04 / 0.08 = 0.5, and 0.25 * (3 - 1) gives 0.5.
    probe.SetFloat("Luma_Key", Luma(Straight(0)));
    EXPECT_NEAR(probe.Run()[0], 0.5f, 1e-4f);
}

// Shows that uv is clamped before it is scaled by maxUV. With 1.3 clamped first the sample lands
// on texel 4; scaled first it would be 0.73, which lies in the red texel 5.
TEST_F(InputPictureTest, SrcPMMapsThroughMaxUVAfterClamping) {
    // An 8-texel host texture whose visible picture covers 4.5 texels: uv 1 lands on the
    // centre of texel 4 (green, the picture's border); texels 5..7 (red) are never visible.
    std::vector<float> wide = texels_;
    wide.insert(wide.end(), {0.f, 1.f, 0.f, 1.f});
    for (int i = 0; i < 3; ++i) wide.insert(wide.end(), {1.f, 0.f, 0.f, 1.f});
    probe::FloatTexture input(8, 1, wide);
    // The lower row shows srcPM and the upper one srcRGB at the same four positions, so one draw
    // covers both functions.
    const char* const body =
        "void main()\n{\n"
        "\tfloat xs[4] = float[4]( -0.3, 0.6, 1.3, 0.3 );\n"
        "\tvec2 p = vec2( xs[int( gl_FragCoord.x )], 0.5 );\n"
        "\tfragColor = gl_FragCoord.y < 1.0 ? srcPM( p ) : vec4( srcRGB( p ), 0.0 );\n}\n";
    ShaderProbe probe(LibraryFragment(body), 4, 2);
    ASSERT_TRUE(probe.ok()) << probe.log();
    probe.BindTexture("inputTexture", 0, input.id());
    probe.SetVec2("maxUV", 4.5f / 8.f, 1.f);
    std::vector<float> px = probe.Run();
    ExpectNoGLError("draw");

    // texel = floor(clamp(x) * 4.5): -0.3 -> 0, 0.6 -> 2, 1.3 -> 4 (border), 0.3 -> 1 (transparent)
    const int expectedTexel[] = {0, 2, 4, 1};
    for (int i = 0; i < 4; ++i) {
        Pixel pm = ShaderProbe::At(px, 4, i, 0);
        Pixel rgb = ShaderProbe::At(px, 4, i, 1);
        // Points into wide, which is complete by now; growing the vector later would leave the
        // pointer dangling.
        const float* t = &wide[static_cast<size_t>(expectedTexel[i]) * 4];
        // Close equality also shows that no neighbouring texel was blended in.
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(pm[k], t[k]) << "srcPM " << i;
        for (int k = 0; k < 3; ++k) {
            float straight = t[3] > 1e-4f ? t[k] / t[3] : 0.f;  // black where transparent
            EXPECT_NEAR(rgb[k], straight, 1e-6f) << "srcRGB " << i;
        }
    }
}

}  // namespace
