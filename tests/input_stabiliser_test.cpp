// The input stabiliser through the real pipeline: when it runs, at what size,
// what it makes of a flickering or vanishing matte, and that every later pass
// of the frame samples its output instead of the host's texture.
#include "tests/support/field_model.h"
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::Probe;
using testsupport::ProbeSession;

class InputStabiliserTest : public testsupport::ProbeTest {
protected:
    void SetUp() override { OpenProbe(ZYLI_PROBE_PLUGIN_PATH, 480, 16); }
};

// Read through the probe's "Input Size": the current input is the host
// texture (960 x 32 here) unless the stabiliser ran, whose size is capped at
// the render size when the output is scaled down.
TEST_F(InputStabiliserTest, RunsWhenItsDecisionSaysSoAtTheCappedSize) {
    probe_->SetProbe(Probe::kInputSize);
    const host::Image picture = testsupport::SolidImage(900, 30, 0.5f, 0.5f, 0.5f, 1.0f);  // in 960 x 32
    const struct {
        float scope, edgeSmooth, motionMode, motion, renderScale;
        int width, height;
        const char* name;
    } cases[] = {
        {0.0f, 0.8f, 0.0f, 1.0f, 3.0f, 960, 32, "Full Frame without motion reveal: not run"},
        {1.0f, 0.8f, 0.0f, 1.0f, 3.0f, 240, 16, "Person at 50%: capped at the render size 240 x 16"},
        {1.0f, 0.8f, 0.0f, 1.0f, 2.0f, 360, 16, "Person at 75%: capped at 360 x 16"},
        {1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 960, 32, "Person with Edge_Smooth 0: not run"},
        {1.0f, 0.001f, 0.0f, 1.0f, 3.0f, 960, 32, "Edge_Smooth 0.001 counts as off"},
        {0.0f, 0.0f, 1.0f, 0.002f, 3.0f, 240, 16, "motion reveal alone runs it"},
        {0.0f, 0.0f, 1.0f, 0.0005f, 3.0f, 960, 32, "Motion 0.0005 is no motion reveal"},
        {1.0f, 0.8f, 0.0f, 1.0f, 0.0f, 960, 32, "Auto at 480 x 16 renders at full size: the hardware size"},
    };
    // (Motion 0.002 keeps the reveal on yet lets the probe's colour through.)
    for (const auto& c : cases) {
        probe_->Set("Scope", c.scope);
        probe_->Set("Edge_Smooth", c.edgeSmooth);
        probe_->Set("Motion_Mode", c.motionMode);
        probe_->Set("Motion", c.motion);
        probe_->Set("Render_Scale", c.renderScale);
        ASSERT_TRUE(probe_->Frame(picture, 960, 32)) << c.name;
        // A scaled output passes through an 8-bit target: 1/255 steps.
        const testsupport::Rgba got = probe_->Read().At(240, 8);
        EXPECT_NEAR(got[0] * 1000.0f, static_cast<float>(c.width), 3.0f) << c.name;
        EXPECT_NEAR(got[1] * 1000.0f, static_cast<float>(c.height), 3.0f) << c.name;
    }
    // A host texture smaller than the render size keeps its own size.
    probe_->Set("Scope", 1.0f);
    probe_->Set("Edge_Smooth", 0.8f);
    ASSERT_TRUE(probe_->Frame(testsupport::SolidImage(100, 10, 0.5f, 0.5f, 0.5f, 1.0f)));
    const testsupport::Rgba small = probe_->Read().At(240, 8);
    EXPECT_NEAR(small[0] * 1000.0f, 100.0f, 3.0f);
    EXPECT_NEAR(small[1] * 1000.0f, 10.0f, 3.0f);
}

// The stabilised picture is the whole input at every render scale: read
// texel for texel where the stabiliser has the host texture's size, filtered
// down to the render size where a scaled output caps it. A ramp across, read
// along a row of the 480 x 16 viewport: at 50 % a stabilised texel spans 4 of
// the ramp's, so the value is within the ramp's rise over 2 of them (plus
// 8-bit steps) of the value at the pixel.
TEST_F(InputStabiliserTest, TheStabilisedPictureIsTheWholeInputAtEveryRenderScale) {
    probe_->SetProbe(Probe::kInput);
    probe_->Set("Scope", 1.0f);
    probe_->Set("Edge_Smooth", 0.8f);
    host::Image ramp(960, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 960; ++x) {
            uint8_t* p = ramp.Pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / 959);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = 0;
            p[3] = 255;
        }
    for (const float renderScale : {1.0f, 2.0f, 3.0f}) {  // Full, 75 %, 50 %
        SCOPED_TRACE(testing::Message() << "Render_Scale option " << renderScale);
        probe_->Set("Render_Scale", renderScale);
        ASSERT_TRUE(probe_->Frame(ramp));
        ASSERT_TRUE(probe_->Frame(ramp));
        const auto picture = probe_->Read();
        for (int x : {4, 100, 240, 390, 475}) {
            const float want = (static_cast<float>(x) + 0.5f) / 480.0f;
            EXPECT_NEAR(picture.At(x, 8)[0], want, 4.0f / 255.0f) << "at x " << x;
        }
    }
}

// One stabiliser step on a uniform picture, in 8-bit like its targets.
struct StabiliserModel {
    float previous[4] = {0, 0, 0, 0};  // the cleared side
    int frames = 0;

    testsupport::Rgba Step(const host::Image& picture, float amin) {
        const uint8_t* px = picture.Pixel(0, 0);
        const float c[4] = {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
        const float* p = previous;
        const bool warm = ++frames > 2;
        const float k = std::clamp(amin + testsupport::Smoothstep(0.1f, 0.45f, std::fabs(c[3] - p[3])), 0.0f, 1.0f);
        const float a = warm ? p[3] + (c[3] - p[3]) * k : c[3];
        float straight[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            straight[i] = c[3] > 0.02f ? c[i] / c[3] : (p[3] > 1e-3f ? p[i] / p[3] : 0.0f);
        testsupport::Rgba out{};
        for (int i = 0; i < 3; ++i) out[i] = std::round(std::min(straight[i] * a, 1.0f) * 255.0f) / 255.0f;
        out[3] = std::round(a * 255.0f) / 255.0f;
        std::copy(out.begin(), out.end(), previous);
        return out;
    }
};

TEST_F(InputStabiliserTest, DampsFlickerFromTheThirdFrameAndKeepsColourWhereTheMatteVanishes) {
    probe_->SetProbe(Probe::kInput);
    probe_->Set("Scope", 1.0f);
    probe_->Set("Edge_Smooth", 0.8f);  // 60 fps: c = 0.72, amin = 0.28
    const float amin = static_cast<float>(1.0 - std::pow(0.9 * 0.8f, 1.0));
    const struct {
        float r, g, b, a;
    } frames[] = {
        {0.8f, 0.4f, 0.2f, 0.6f},  {0.8f, 0.4f, 0.2f, 0.7f},  // warm-up: alpha passes unchanged
        {0.8f, 0.4f, 0.2f, 0.6f},  {0.8f, 0.4f, 0.2f, 0.7f},  {0.8f, 0.4f, 0.2f, 0.6f},  // flicker, damped
        {0.8f, 0.4f, 0.2f, 0.05f}, {0.8f, 0.4f, 0.2f, 0.95f},  // jumps beyond 0.45 pass at once
        {1.0f, 0.0f, 0.0f, 0.3f},  {1.0f, 0.0f, 0.0f, 0.3f},
        {1.0f, 0.0f, 0.0f, 0.55f}, {1.0f, 0.0f, 0.0f, 0.4f},  // changes inside the ramp, damped in part
        {0.0f, 0.0f, 1.0f, 0.015f},  // almost transparent: the previous frame's red is kept
        {0.0f, 0.0f, 1.0f, 0.0f},
    };
    StabiliserModel model;
    int n = 0;
    for (const auto& f : frames) {
        ++n;
        const host::Image picture = testsupport::SolidImage(960, 32, f.r, f.g, f.b, f.a);
        ASSERT_TRUE(probe_->Frame(picture));
        const testsupport::Rgba want = model.Step(picture, amin);
        const testsupport::Rgba got = probe_->Read().At(240, 8);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1.5f / 255.0f) << "frame " << n << " channel " << c;

        if (n <= 2)
            EXPECT_EQ(got[3], picture.Pixel(0, 0)[3] / 255.0f) << "warm-up frame " << n << " keeps the host alpha";
    }
    // The formula's landmarks, stated plainly: frame 3 moved 28 % of the way.
    StabiliserModel replay;
    testsupport::Rgba out{};
    for (int i = 0; i < 3; ++i) {
        const auto& f = frames[i];
        out = replay.Step(testsupport::SolidImage(1, 1, f.r, f.g, f.b, f.a), amin);
    }
    EXPECT_NEAR(out[3], 0.7f + (0.6f - 0.7f) * 0.28f, 1.5f / 255.0f);
}

// The damping follows the previous frame's step, and the first step after
// the field grid is made again (a new viewport shape) is a first frame's,
// 1/60 s, whatever the host's clock did; the stabiliser itself goes on.
TEST_F(InputStabiliserTest, TheFirstStepAfterTheFieldGridIsRemadeCountsAsAFirstFrame) {
    probe_->SetProbe(Probe::kInput);
    probe_->Set("Scope", 1.0f);
    probe_->Set("Edge_Smooth", 0.8f);
    probe_->SetStep(1.0 / 20.0);
    const auto amin = [](double step) { return static_cast<float>(1.0 - std::pow(0.9 * 0.8f, step * 60.0)); };
    const int remadeAt = 5;  // the viewport changes shape before this frame
    StabiliserModel model;
    double previousStep = 1.0 / 60.0;
    for (int n = 1; n <= 8; ++n) {
        if (n == remadeAt) ASSERT_TRUE(probe_->session().Resize(480, 24));
        const host::Image picture = testsupport::SolidImage(960, 32, 0.8f, 0.4f, 0.2f, n % 2 ? 0.6f : 0.7f);
        ASSERT_TRUE(probe_->Frame(picture));
        const testsupport::Rgba want = model.Step(picture, amin(previousStep));
        const testsupport::Rgba got = probe_->Read().At(240, 8);
        EXPECT_NEAR(got[3], want[3], 1.5f / 255.0f) << "frame " << n;
        previousStep = n == 1 || n == remadeAt ? 1.0 / 60.0 : 1.0 / 20.0;
    }
}

// The stabiliser's colour fallback shows what later passes read: with motion
// reveal on and Edge_Smooth 0 it runs without damping, and where the matte
// all but vanishes the mask field, the motion field and the main pass all see
// the previous frame's red, not the host texture's blue. (Motion 0.002 keeps
// the reveal on while letting 99.8 % of the probe's colour through.)
TEST_F(InputStabiliserTest, EveryLaterPassSamplesTheStabilisedPicture) {
    probe_->Set("Scope", 1.0f);
    probe_->Set("Edge_Smooth", 0.0f);
    probe_->Set("Motion_Mode", 1.0f);
    probe_->Set("Motion", 0.002f);
    const host::Image red = testsupport::SolidImage(960, 32, 1.0f, 0.0f, 0.0f, 0.5f);
    const host::Image blue = testsupport::SolidImage(960, 32, 0.0f, 0.0f, 1.0f, 4.0f / 255.0f);
    const float alpha = 4.0f / 255.0f;

    for (Probe probe : {Probe::kField, Probe::kMotion, Probe::kInput}) {
        probe_->SetProbe(Probe::kSolid);
        ASSERT_TRUE(probe_->Frame(red));
        probe_->SetProbe(probe);
        ASSERT_TRUE(probe_->Frame(blue));
        const testsupport::Rgba got = probe_->Read().At(240, 8);
        switch (probe) {
            case Probe::kField:  // luma of the straight colour times alpha
                EXPECT_NEAR(got[3], 0.299f * alpha, 5e-5f) << "the mask field's luma is red's";
                EXPECT_NEAR(got[0], alpha, 1e-4f) << "and its mask the stabilised alpha";
                break;
            case Probe::kMotion:  // luma of the premultiplied colour
                EXPECT_NEAR(got[2], 0.299f * alpha, 5e-5f) << "the motion field's luma is red's";
                break;
            default:
                EXPECT_NEAR(got[0], alpha, 1e-4f) << "the main pass samples red";
                EXPECT_EQ(got[2], 0.0f) << "and no blue";
                break;
        }
    }
}

}  // namespace
