// The LED Frame effect rendered through plugMain by the host harness, checked
// pixel by pixel against the effect's own geometry: the inset picture, the LED
// grid and its colour, Mix, premultiplied output and render scaling.
#include "effects/led_frame/led_frame_shader.h"
#include "framework/shader_assembly.h"
#include "host/gl_api.h"
#include "host/gl_context.h"
#include "host/session.h"
#include "platform/shader_header.h"
#include "tests/support/effect_text.h"
#include "tests/support/gl_objects.h"
#include "tests/support/pictures.h"
#include "tests/support/probe_session.h"
#include "tests/support/shader_faults.h"
#include "tests/support/shader_probe.h"
#include "tests/support/texture_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using testsupport::Hsv2Rgb;
using testsupport::RampPicture;
using testsupport::SampleBilinear;

enum Param : uint32_t {
    kFrame = 0, kSize = 1, kGlow = 2, kHue = 3, kSaturation = 4, kVolume3D = 5, kMix = 6, kDebris = 12, kMaterial = 15, kRenderScale = 21
};

std::unique_ptr<host::Session> OpenSession(int width, int height) {
    setenv("FX_DEMO_CLOCK", "1", 1);  // time follows the host clock: repeatable frames
    host::SessionOptions options;
    options.pluginPath = ZYLI_PLUGIN_PATH;
    options.width = width;
    options.height = height;
    std::string error;
    auto session = host::Session::Create(options, &error);
    EXPECT_TRUE(session) << error;
    return session;
}

// Where a pixel centre of a width x height output falls in the effect's frame.
struct FramePoint {
    float uv[2], c[2], hb[2], out;
};

FramePoint Locate(int x, int y, int width, int height, float frame) {
    FramePoint p{};
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    p.uv[0] = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    p.uv[1] = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    p.c[0] = (p.uv[0] - 0.5f) * aspect;
    p.c[1] = p.uv[1] - 0.5f;
    p.hb[0] = aspect * 0.5f - frame;
    p.hb[1] = 0.5f - frame;
    p.out = std::max(std::fabs(p.c[0]) - p.hb[0], std::fabs(p.c[1]) - p.hb[1]);
    return p;
}

float Channel(const host::Image& image, int x, int y, int c) { return image.Pixel(x, y)[c] / 255.0f; }

TEST(LedFrameRender, InnerBoxShowsTheWholeInputStretched) {
    const int W = 384, H = 216;
    struct Case {
        uint32_t hardwareWidth, hardwareHeight;  // 0: the picture's own size
        float frame;
    } cases[] = {{0, 0, 0.12f}, {128, 64, 0.12f}, {128, 54, 0.12f}, {96, 64, 0.12f}, {0, 0, 0.3f}};
    const host::Image picture = RampPicture(96, 54);
    const uint8_t magenta[4] = {255, 0, 255, 255};

    for (const Case& k : cases) {
        SCOPED_TRACE("hardware " + std::to_string(k.hardwareWidth) + " frame " + std::to_string(k.frame));
        auto session = OpenSession(W, H);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->SetInputPicture(picture, k.hardwareWidth, k.hardwareHeight, magenta));
        ASSERT_TRUE(session->RenderFrame(1.0, {{kGlow, 0.0f}, {kFrame, k.frame}}));
        const host::Image out = session->ReadOutput();

        // The texture as the GPU samples it: the picture in its lower-left
        // corner, the padding beyond, addressed through maxUV.
        const int hw = k.hardwareWidth ? int(k.hardwareWidth) : picture.width;
        const int hh = k.hardwareHeight ? int(k.hardwareHeight) : picture.height;
        host::Image texture(hw, hh);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x)
                for (int c = 0; c < 4; ++c)
                    texture.Pixel(x, y)[c] =
                        x < picture.width && y < picture.height ? picture.Pixel(x, y)[c] : magenta[c];
        const float maxUV[2] = {float(picture.width) / float(hw), float(picture.height) / float(hh)};

        int inside = 0, leftmost = W, rightmost = -1;
        float worst = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const FramePoint p = Locate(x, y, W, H, k.frame);
                if (p.out > -1.5f / H) continue;  // border, or too close to the box edge to call
                const float q[2] = {0.5f + p.c[0] / (2 * p.hb[0]), 0.5f + p.c[1] / (2 * p.hb[1])};
                const auto expected = SampleBilinear(texture, q[0] * maxUV[0], q[1] * maxUV[1]);
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst, std::fabs(Channel(out, x, y, ch) - expected[ch]));
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
                ++inside;
            }
        }
        ASSERT_GT(inside, 100);
        EXPECT_LE(worst, 2.5f / 255.0f);
        // The ramp runs from its first to its last texel across the box.
        const int midRow = H / 2;
        EXPECT_LE(out.Pixel(leftmost, midRow)[0], 12);
        EXPECT_GE(out.Pixel(rightmost, midRow)[0], 243);
        EXPECT_TRUE(session->TakeProblems().empty());
    }
}

TEST(LedFrameRender, BorderHoldsLedsAtThePitchInTheChosenColour) {
    struct Case {
        int width, height;
        float size, hue, saturation;
    } cases[] = {
        {384, 216, 40, 0.1f, 0.3f},  // pitch 8 px, the default colour (1, 0.88, 0.7)
        {384, 216, 40, 0.0f, 1.0f},  // pure red
        {768, 432, 40, 0.6f, 0.8f},  // twice the lines: twice the pitch in pixels
        {640, 360, 27, 0.35f, 0.5f},  // pitch 9 px: the dot's edge a pixel wide
    };
    const host::Image picture = RampPicture(64, 36);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height) + " size " + std::to_string(k.size));
        auto session = OpenSession(k.width, k.height);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->SetInputPicture(picture));
        ASSERT_TRUE(session->RenderFrame(
            2.5, {{kGlow, 0.0f}, {kSize, k.size}, {kHue, k.hue}, {kSaturation, k.saturation}}));
        const host::Image out = session->ReadOutput();
        const auto led = Hsv2Rgb(k.hue, k.saturation, 1.0f);
        const float cell = k.size / 1080.0f;
        const float aspect = static_cast<float>(k.width) / static_cast<float>(k.height);

        int lit = 0, dark = 0;
        for (int y = 0; y < k.height; ++y) {
            for (int x = 0; x < k.width; ++x) {
                const FramePoint p = Locate(x, y, k.width, k.height, 0.12f);
                if (p.out < 1.5f / k.height) continue;  // inner box or its edge
                const float g[2] = {p.uv[0] * aspect / cell, p.uv[1] / cell};
                const float f[2] = {g[0] - std::floor(g[0]) - 0.5f, g[1] - std::floor(g[1]) - 0.5f};
                const float d = std::sqrt(f[0] * f[0] + f[1] * f[1]);
                const uint8_t* px = out.Pixel(x, y);
                if (d > 0.34f) {
                    ASSERT_EQ(px[3], 0) << "between LEDs at " << x << "," << y;
                    ++dark;
                } else if (d < 0.2f) {
                    ASSERT_EQ(px[3], 255) << "LED centre at " << x << "," << y;
                    // A twinkle factor k in [0.72, 1.8] scales the colour, then it clamps.
                    bool explained = false;
                    for (float t = 0.72f; t <= 1.8f && !explained; t += 0.002f) {
                        bool all = true;
                        for (int ch = 0; ch < 3; ++ch)
                            all = all && std::fabs(std::min(1.0f, led[ch] * t) - px[ch] / 255.0f) <= 2.5f / 255.0f;
                        explained = all;
                    }
                    ASSERT_TRUE(explained) << "colour " << int(px[0]) << "," << int(px[1]) << "," << int(px[2])
                                           << " at " << x << "," << y;
                    ++lit;
                }
            }
        }
        EXPECT_GT(lit, 50);
        EXPECT_GT(dark, 50);
        EXPECT_TRUE(session->TakeProblems().empty());
    }
}

// Drawn small, the border is the same border drawn four times larger and
// scaled down by area (4 x 4 pixels averaged), as a thumbnail or a small
// preview should show it: the grid fades towards its mean light instead of
// beating against the pixels. The bound: what is left differs from an area
// filter only across the dot's edge, where one point with an edge as wide as
// its share of the pixel (at most a quarter of a cell) stands for that share's
// area. That ring covers at most 2 pi x 0.27 x 0.25 = 0.42 of a cell; a
// smoothstep differs from the ramp an area filter makes of a step by 1/16 of
// the step on average, and the step is at most full light: 0.42 / 16 of 255
// is 6.7, and the halo and flicker between cells add about one more: 8/255.
// Before the band limit these cells were off by 9 to 180.
TEST(LedFrameRender, SmallRendersAreTheLargeOneScaledDown) {
    const struct {
        int width, height;
        float size;  // pitch in pixels: size x height / 1080
    } cases[] = {{160, 90, 4}, {160, 90, 14}, {160, 90, 40}, {320, 180, 4}, {320, 180, 14}, {320, 180, 40}};
    const host::Image picture = RampPicture(64, 36);
    auto render = [&](int width, int height, float size) {
        auto session = OpenSession(width, height);
        EXPECT_TRUE(session);
        if (!session) return host::Image(1, 1);
        EXPECT_TRUE(session->SetInputPicture(picture));
        EXPECT_TRUE(session->RenderFrame(2.5, {{kSize, size}}));
        EXPECT_TRUE(session->TakeProblems().empty());
        return session->ReadOutput();
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height) + " size " + std::to_string(k.size));
        const host::Image small = render(k.width, k.height, k.size);
        const host::Image large = render(4 * k.width, 4 * k.height, k.size);
        ASSERT_EQ(small.width, k.width);
        ASSERT_EQ(large.width, 4 * k.width);
        const int band = k.height / 10;  // the outer tenth of the height on every side
        double sum[4] = {0, 0, 0, 0};
        int n = 0;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) {
                if (x >= band && x < k.width - band && y >= band && y < k.height - band) continue;
                for (int c = 0; c < 4; ++c) {
                    int area = 0;
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i) area += large.Pixel(4 * x + i, 4 * y + j)[c];
                    sum[c] += std::fabs(small.Pixel(x, y)[c] - area / 16.0);
                }
                ++n;
            }
        for (int c = 0; c < 4; ++c) EXPECT_LE(sum[c] / n, 8.0) << "channel " << c << ", in 1/255";
    }
}

// From 10 pixels a cell on the LED grid is drawn as it always was: one point
// a pixel, the dot's edge 0.22 to 0.32 cells, its value mixed with the halo's.
// The plain form below is that look; the effect's border must stay within
// 1/255 of it.
TEST(LedFrameRender, GridFromTenPixelsACellIsThePlainForm) {
    std::string error;
    auto context = host::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    const std::string effect = fx::kLEDFrameFS;
    const std::string helpers = effect.substr(0, effect.find("void main()"));
    const std::string plain = helpers + R"(
void main()
{
	SETUP;
	vec3 lc = hsv2rgb( vec3( Hue, Saturation, 1.0 ) );
	vec2 g = P / ( Size / 1080.0 );
	vec2 f = fract( g ) - 0.5;
	float fl = 0.7 + 0.3 * sin( time * 3.0 + hash21( floor( g ) ) * 20.0 );
	float d = length( f );
	float v = ( 1.0 - smoothstep( 0.22, 0.32, d ) ) + exp( -6.0 * d ) * Glow * 0.6;
	fragColor = finish( lc * v * fl * 1.8, clamp( v, 0.0, 1.0 ), uv );
}
)";
    const struct {
        int width, height;
        float size, glow, hue, time;
    } cases[] = {
        {480, 270, 40, 0.8f, 0.1f, 2.5f},  // 10 px a cell, the defaults' colour and glow
        {640, 360, 30, 1.0f, 0.6f, 0.0f},  // 10 px
        {640, 360, 40, 0.0f, 0.3f, 7.0f},  // 13.3 px, no halo
    };
    const fx::MainTextSwitches none{false, false, false, false};
    probe::FloatTexture input(1, 1, {0.2f, 0.3f, 0.4f, 1.0f});
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height) + " size " + std::to_string(k.size));
        std::vector<float> pictures[2];
        const std::string texts[2] = {effect, plain};
        for (int t = 0; t < 2; ++t) {
            probe::ShaderProbe probe(testsupport::EffectFragment(fx::AssembleMainText(texts[t], none)), k.width,
                                     k.height, ffglex::kEffectVertexShader);
            ASSERT_TRUE(probe.ok()) << probe.log();
            probe.BindTexture("inputTexture", 0, input.id());
            probe.SetVec2("maxUV", 1.0f, 1.0f);
            probe.SetVec2("resolution", float(k.width), float(k.height));
            probe.SetFloat("time", k.time);
            probe.SetFloat("Frame", 0.12f);
            probe.SetFloat("Size", k.size);
            probe.SetFloat("Glow", k.glow);
            probe.SetFloat("Hue", k.hue);
            probe.SetFloat("Saturation", 0.3f);
            probe.SetFloat("Mix", 1.0f);
            pictures[t] = probe.Run();
        }
        float worst = 0.0f;
        int border = 0;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) {
                if (Locate(x, y, k.width, k.height, 0.12f).out < 0.0f) continue;
                const probe::Pixel a = probe::ShaderProbe::At(pictures[0], k.width, x, y);
                const probe::Pixel b = probe::ShaderProbe::At(pictures[1], k.width, x, y);
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(a[c] - b[c]));
                ++border;
            }
        EXPECT_GT(border, k.width * k.height / 4);
        EXPECT_LE(worst, 1.0f / 255.0f);
    }
}

// Glow on an opaque black picture: inside the box the LED colour rises
// towards the edge as exp(30 outside) * Glow * 0.5 over the picture; in the
// border each LED's halo, exp(-6 d) * Glow * 0.6, is all the alpha there is
// between the dots (d > 0.32 of a pitch).
TEST(LedFrameRender, GlowLightsTheBoxEdgeAndHalosTheLeds) {
    const int W = 384, H = 216;
    const float size = 40.0f;  // pitch 8 px
    const auto led = Hsv2Rgb(0.1f, 0.3f, 1.0f);  // the default colour
    const float cell = size / 1080.0f, aspect = float(W) / float(H);
    for (float glow : {1.0f, 0.5f}) {
        SCOPED_TRACE("Glow " + std::to_string(glow));
        auto session = OpenSession(W, H);
        ASSERT_TRUE(session);
        host::Image black(96, 54);
        for (size_t i = 3; i < black.rgba.size(); i += 4) black.rgba[i] = 255;
        ASSERT_TRUE(session->SetInputPicture(black));
        ASSERT_TRUE(session->RenderFrame(2.5, {{kGlow, glow}, {kSize, size}}));
        const host::Image out = session->ReadOutput();

        float worstBox = 0, worstHalo = 0, brightest = 0;
        int halo = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const FramePoint p = Locate(x, y, W, H, 0.12f);
                if (p.out < -1.5f / H) {
                    const float light = std::exp(30.0f * p.out) * glow * 0.5f;
                    for (int ch = 0; ch < 3; ++ch)
                        worstBox = std::max(worstBox, std::fabs(Channel(out, x, y, ch) - std::min(1.0f, led[ch] * light)));
                    worstBox = std::max(worstBox, std::fabs(Channel(out, x, y, 3) - 1.0f));
                    brightest = std::max(brightest, Channel(out, x, y, 0));
                } else if (p.out > 1.5f / H) {
                    const float g[2] = {p.uv[0] * aspect / cell, p.uv[1] / cell};
                    const float f[2] = {g[0] - std::floor(g[0]) - 0.5f, g[1] - std::floor(g[1]) - 0.5f};
                    const float d = std::sqrt(f[0] * f[0] + f[1] * f[1]);
                    if (d < 0.34f) continue;  // the dot and its edge
                    worstHalo = std::max(worstHalo, std::fabs(Channel(out, x, y, 3) - std::exp(-6.0f * d) * glow * 0.6f));
                    ++halo;
                }
            }
        EXPECT_LE(worstBox, 2.5f / 255.0f);
        EXPECT_GT(brightest, 0.35f * glow) << "the glow reaches the box edge";
        EXPECT_GT(halo, 1000);
        EXPECT_LE(worstHalo, 1.5f / 255.0f);
        EXPECT_TRUE(session->TakeProblems().empty());
    }
}

// Mix 0 hands the input through, also with the effect's volume shading
// turned up: it acts on the effect's side of the mix.
TEST(LedFrameRender, MixZeroReturnsTheInput) {
    const int W = 96, H = 54;
    host::Image picture = RampPicture(W, H);
    for (int y = 0; y < H; ++y)  // translucent lower half, premultiplied
        for (int x = 0; x < W && y < H / 2; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            p[3] = 128;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * 128 / 255);
        }
    auto session = OpenSession(W, H);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->SetInputPicture(picture));
    double time = 0.5;
    for (float volume : {0.0f, 1.0f, 0.5f}) {
        SCOPED_TRACE("Volume_3D " + std::to_string(volume));
        ASSERT_TRUE(session->RenderFrame(time += 1.0 / 60.0, {{kMix, 0.0f}, {kVolume3D, volume}}));
        const host::Image out = session->ReadOutput();
        int worst = 0;
        for (size_t i = 0; i < out.rgba.size(); ++i) worst = std::max(worst, std::abs(out.rgba[i] - picture.rgba[i]));
        EXPECT_LE(worst, 1);
    }
    EXPECT_TRUE(session->TakeProblems().empty());
}

// The studio look comes after the effect's own output: with Mix 0 it shades
// the untouched input exactly as it shades the probe effect's picture of it.
TEST(LedFrameRender, MixZeroUnderStudio3DIsTheStudioLookOfTheInput) {
    const int W = 96, H = 54;
    host::Image picture(W, H);  // an orange disc on transparency: a figure with an outline
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = float(x - W / 2) / H, dy = float(y - H / 2) / H;
            testsupport::PutPixel(picture, x, y, 0.9f, 0.5f, 0.2f, dx * dx + dy * dy < 0.09f ? 1.0f : 0.0f);
        }
    auto render = [&](const std::string& path, float studio) {
        std::string error;
        auto probe = testsupport::ProbeSession::Open(path, W, H, &error);
        EXPECT_TRUE(probe) << error;
        if (!probe) return testsupport::Pixels{};
        if (path == ZYLI_PLUGIN_PATH) {
            probe->Set("Mix", 0.0f);
            probe->Set("Volume_3D", 1.0f);
        } else {
            probe->SetProbe(testsupport::Probe::kPicture);
        }
        probe->Set("Studio_3D", studio);
        for (int f = 0; f < 2; ++f) EXPECT_TRUE(probe->Frame(picture));
        testsupport::Pixels out = probe->Read();
        probe->session().Close();
        EXPECT_TRUE(probe->TakeProblems().empty());
        return out;
    };
    for (float studio : {0.6f, 1.0f}) {
        SCOPED_TRACE("Studio_3D " + std::to_string(studio));
        const testsupport::Pixels led = render(ZYLI_PLUGIN_PATH, studio), probe = render(ZYLI_PROBE_PLUGIN_PATH, studio);
        ASSERT_EQ(led.rgba.size(), probe.rgba.size());
        float worst = 0.0f, shaded = 0.0f;
        for (size_t i = 0; i < led.rgba.size(); ++i) {
            worst = std::max(worst, std::fabs(led.rgba[i] - probe.rgba[i]));
            shaded = std::max(shaded, std::fabs(led.rgba[i] - picture.rgba[i] / 255.0f));
        }
        EXPECT_LE(worst, 1.0f / 255.0f);
        EXPECT_GT(shaded, 0.1f) << "the look shows";
    }
}

TEST(LedFrameRender, EveryPixelIsValidPremultiplied) {
    const int W = 160, H = 90;
    host::Image picture = RampPicture(W, H, 250);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            p[3] = static_cast<uint8_t>((x * 7 + y * 3) % 256);
            for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
        }
    auto session = OpenSession(W, H);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->SetInputPicture(picture));
    for (float mix : {1.0f, 0.5f}) {
        ASSERT_TRUE(session->RenderFrame(3.0, {{kMix, mix}, {kGlow, 1.0f}}));
        const host::Image out = session->ReadOutput();
        for (int i = 0; i < W * H; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(out.rgba[i * 4 + c], out.rgba[i * 4 + 3]) << "pixel " << i << " mix " << mix;
    }
    EXPECT_TRUE(session->TakeProblems().empty());
}

TEST(LedFrameRender, ScaledRenderingGoesThroughAPooledTargetAndFillsTheViewport) {
    const int W = 320, H = 180;
    const host::Image picture = RampPicture(80, 45);
    auto session = OpenSession(W, H);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->SetInputPicture(picture));

    ASSERT_TRUE(session->RenderFrame(1.0, {{kGlow, 0.0f}, {kRenderScale, 1.0f}}));  // "Full"
    const host::Image full = session->ReadOutput();
    const auto atFull = testsupport::GLObjects::Snapshot();

    for (float option : {2.0f, 3.0f}) {  // "75%", "50%"
        SCOPED_TRACE(option == 2.0f ? "75%" : "50%");
        ASSERT_TRUE(session->RenderFrame(1.0, {{kGlow, 0.0f}, {kRenderScale, option}}));
        const host::Image scaled = session->ReadOutput();
        // One more framebuffer: the render-scale target, held between frames.
        EXPECT_EQ(testsupport::GLObjects::Snapshot().framebuffers.size(), atFull.framebuffers.size() + 1);

        // The inner box is opaque from edge to edge of the viewport's box and
        // matches the full-size picture up to the upscale's softness.
        double sum = 0;
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const FramePoint p = Locate(x, y, W, H, 0.12f);
                if (p.out > -3.0f / H) continue;
                ASSERT_EQ(scaled.Pixel(x, y)[3], 255) << x << "," << y;
                for (int c = 0; c < 3; ++c) sum += std::abs(scaled.Pixel(x, y)[c] - full.Pixel(x, y)[c]);
                n += 3;
            }
        EXPECT_LT(sum / n, 3.0);
    }
    // Back at full size the main pass draws straight into the host framebuffer.
    ASSERT_TRUE(session->RenderFrame(1.0, {{kGlow, 0.0f}, {kRenderScale, 1.0f}}));
    const host::Image again = session->ReadOutput();
    EXPECT_EQ(again.rgba, full.rgba);
    EXPECT_TRUE(session->TakeProblems().empty());
}

// At 50 % the picture is drawn at half size and filtered up: a hard edge on
// a render pixel border comes back with the two viewport pixels beside it at
// 3/4 and 1/4, through the blit and through the debris render alike (a
// still picture throws no pieces). Mix 0: the picture is the input.
TEST(LedFrameRender, HalfScaleFiltersAHardEdgeUpLinearly) {
    const int W = 160, H = 90;
    host::Image picture(W, H);  // left half opaque red, right half transparent
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W / 2; ++x) picture.Pixel(x, y)[0] = picture.Pixel(x, y)[3] = 255;
    const struct {
        const char* path;
        float material;
    } cases[] = {{"blit", 0.0f}, {"debris render", 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto session = OpenSession(W, H);
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->SetInputPicture(picture));
        ASSERT_TRUE(session->RenderFrame(
            1.0, {{kMix, 0.0f}, {kRenderScale, 3.0f}, {kMaterial, c.material}, {kDebris, 1.0f}}));
        const host::Image out = session->ReadOutput();
        const struct {
            int x, alpha;
        } expected[] = {{W / 2 - 2, 255}, {W / 2 - 1, 191}, {W / 2, 64}, {W / 2 + 1, 0}};
        for (int y : {1, H / 2, H - 2})
            for (const auto& e : expected) {
                EXPECT_NEAR(out.Pixel(e.x, y)[3], e.alpha, 2) << e.x << ", " << y;
                EXPECT_NEAR(out.Pixel(e.x, y)[0], e.alpha, 2) << e.x << ", " << y;
            }
        EXPECT_TRUE(session->TakeProblems().empty());
    }
}

// Without the scaled path -- the pool cannot make the render-size target, or
// the blit program does not compile -- the main pass draws that frame straight
// into the host framebuffer, as at "Full". A target that could not be made is
// tried again next frame; a blit that failed to compile is not, until the
// plug-in's GL is released and initialised again.
TEST(LedFrameRender, ScaledRenderingFallsBackToFullSizeWithoutItsTargetOrBlit) {
    const int W = 320, H = 180;
    const host::Image picture = RampPicture(80, 45);
    std::unique_ptr<host::Session> session = OpenSession(W, H);
    auto atScale = [&](float option) { return session->RenderFrame(1.0, {{kGlow, 0.0f}, {kRenderScale, option}}); };
    const float full = 1.0f, half = 3.0f;  // "Full", "50%": 160 x 90
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->SetInputPicture(picture));
    ASSERT_TRUE(atScale(full));
    const host::Image atFull = session->ReadOutput();

    {
        testsupport::ScopedFailingTextureSize noTarget(W / 2, H / 2);
        ASSERT_TRUE(atScale(half));
        EXPECT_EQ(noTarget.failed(), 1);
        EXPECT_EQ(session->ReadOutput().rgba, atFull.rgba) << "drawn at full size";
    }
    ASSERT_TRUE(atScale(half));
    EXPECT_NE(session->ReadOutput().rgba, atFull.rgba) << "the next frame is scaled again";
    EXPECT_TRUE(session->TakeProblems().empty());
    session.reset();

    session = OpenSession(W, H);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->SetInputPicture(picture));
    testsupport::ScopedFailingShaderSource noBlit("fragColor = texture( src, uv );");
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(atScale(half));
        EXPECT_EQ(session->ReadOutput().rgba, atFull.rgba) << "frame " << frame;
    }
    EXPECT_EQ(noBlit.refused(), 1) << "compiled once, not again";
    session->TakeProblems();  // the refused compile is logged
}

}  // namespace
