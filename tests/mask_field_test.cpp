// The mask field read through the real pipeline: the probe effect writes
// field(uv) into a float framebuffer whose pixels sit on the field texels, and
// every channel is compared with the extraction, blurs and smoothing worked
// out on the CPU from the input picture.
#include "tests/support/field_model.h"
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using testsupport::Grid;
using testsupport::Probe;
using testsupport::ProbeSession;

// Half-float targets, two of them between the input and the result.
constexpr float kHalfTolerance = 2e-3f;

class MaskFieldTest : public testsupport::ProbeTest {
protected:
    // Output pixels land on field texels: a viewport 480 wide.
    void Open(int width, int height) {
        OpenProbe(ZYLI_PROBE_PLUGIN_PATH, width, height);
        if (!probe_) return;
        probe_->SetProbe(Probe::kField);
        probe_->Set("Edge_Smooth", 0.0f);  // no stabiliser, no smoothing unless a test asks
    }

    // What filtering may mix in from the neighbours: the rasteriser puts a
    // pixel centre a hair off the texel centre, and the filter's 8-bit weights
    // turn that into up to 1/256 of the neighbour.
    static float Leak(const testsupport::MaskField& f, int channel, int x, int y) {
        const Grid& g = channel == 0 ? f.r : channel == 1 ? f.g : channel == 2 ? f.b : f.a;
        const float centre = g.At(x, y);
        float most = 0.0f;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) most = std::max(most, std::fabs(g.At(x + i, y + j) - centre));
        return most / 200.0f;
    }

    // Every texel of every channel against the model.
    void ExpectField(const testsupport::Pixels& out, const testsupport::MaskField& want, const std::string& what) {
        int misses = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const testsupport::Rgba got = out.At(x, y);
                const float expected[4] = {want.r.At(x, y), want.g.At(x, y), want.b.At(x, y), want.a.At(x, y)};
                for (int c = 0; c < 4; ++c)
                    if (std::fabs(got[c] - expected[c]) > kHalfTolerance + Leak(want, c, x, y) && ++misses <= 5)
                        ADD_FAILURE() << what << ": texel (" << x << ", " << y << ") channel " << c << " is "
                                      << got[c] << ", want " << expected[c];
            }
        EXPECT_EQ(misses, 0) << what;
    }
};

// Premultiplied pixels of every kind: opaque, transparent (some with colour
// left in rgb), and partly covered, in random colours.
host::Image MixedPicture(int width, int height) {
    host::Image picture(width, height);
    uint32_t s = 2463534242u;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            const uint32_t kind = next() % 4;
            const uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(next() % 256);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(kind == 0 ? next() % 256 : next() % (a + 1u));
            p[3] = a;
        }
    return picture;
}

TEST_F(MaskFieldTest, EachMaskModeFollowsItsSource) {
    Open(480, 16);
    const host::Image picture = MixedPicture(960, 32);
    const struct {
        float scope, maskSource;
        int mode;
        const char* name;
    } cases[] = {
        {0.0f, 0.0f, testsupport::kMaskFullFrame, "Full Frame over alpha"},
        {0.0f, 1.0f, testsupport::kMaskFullFrame, "Full Frame over luma key"},
        {1.0f, 0.0f, testsupport::kMaskAlpha, "Person, alpha"},
        {1.0f, 1.0f, testsupport::kMaskLumaKey, "Person, luma key"},
    };
    for (const auto& c : cases) {
        probe_->Set("Scope", c.scope);
        probe_->Set("Mask_Source", c.maskSource);
        probe_->Set("Luma_Key", 0.3f);
        ASSERT_TRUE(probe_->Frame(picture));
        ExpectField(probe_->Read(), testsupport::ModelMaskField(picture, c.mode, 0.3f), c.name);
    }
}

TEST_F(MaskFieldTest, LumaKeyCutsAtItsThreshold) {
    Open(480, 16);
    // Four bands across the picture: dark grey, the key itself, light grey,
    // and white that is fully transparent.
    host::Image picture(960, 32);
    const float bandLuma[4] = {0.05f, 0.12f, 0.2f, 1.0f};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 960; ++x) {
            const int band = x / 240;
            testsupport::PutPixel(picture, x, y, bandLuma[band], bandLuma[band], bandLuma[band], 1.0f);
            if (band == 3) picture.Pixel(x, y)[3] = 0;  // colour without coverage
        }
    probe_->Set("Scope", 1.0f);
    probe_->Set("Mask_Source", 1.0f);
    probe_->Set("Luma_Key", 0.12f);
    ASSERT_TRUE(probe_->Frame(picture));
    const testsupport::Pixels out = probe_->Read();
    // Band centres, far from the blurs' reach of the other bands.
    const float key = static_cast<float>(std::lround(0.12f * 255.0f)) / 255.0f;  // the grey as stored
    EXPECT_NEAR(out.At(60, 8)[0], 0.0f, kHalfTolerance) << "luma 0.05 lies below 0.08";
    EXPECT_NEAR(out.At(180, 8)[0], testsupport::Smoothstep(0.08f, 0.16f, key), kHalfTolerance);
    EXPECT_NEAR(out.At(180, 8)[0], 0.5f, 0.05f) << "the key sits in the middle of the soft band";
    EXPECT_NEAR(out.At(300, 8)[0], 1.0f, kHalfTolerance) << "luma 0.2 lies above 0.16";
    EXPECT_NEAR(out.At(420, 8)[0], 0.0f, kHalfTolerance) << "transparent white never passes the key";
}

TEST_F(MaskFieldTest, BlursSpreadAHardEdgeOverTheirKernels) {
    Open(480, 64);
    // An opaque box in field texels x 100..299, y 10..53 on transparency.
    host::Image picture(960, 128);
    for (int y = 20; y < 108; ++y)
        for (int x = 200; x < 600; ++x) testsupport::PutPixel(picture, x, y, 0.8f, 0.4f, 0.2f, 1.0f);
    probe_->Set("Scope", 1.0f);
    probe_->Set("Mask_Source", 0.0f);
    ASSERT_TRUE(probe_->Frame(picture));
    const testsupport::Pixels out = probe_->Read();
    ExpectField(out, testsupport::ModelMaskField(picture, testsupport::kMaskAlpha, 0.12f), "box");

    // Along the middle row the small blur goes from 0 to 1 within 4 texels of
    // the box's left side, the large one within 21. (Up to 1/256 of a
    // neighbour texel leaks into each pixel through the filtering weights.)
    const int y = 32, edge = 100;  // first texel inside
    const float leak = 3e-3f;
    for (int x = edge - 30; x < edge + 30; ++x) {
        const float g = out.At(x, y)[1], b = out.At(x, y)[2];
        const int d = x - edge;  // texels from the first one inside
        if (d < -4) EXPECT_NEAR(g, 0.0f, leak) << x;
        if (d > 3) EXPECT_NEAR(g, 1.0f, leak) << x;
        if (d >= -4 && d <= 3) EXPECT_TRUE(g > leak && g < 1.0f - leak) << x << ": " << g;
        if (d < -21) EXPECT_NEAR(b, 0.0f, leak) << x;
        if (d > 20) EXPECT_NEAR(b, 1.0f, leak) << x;
        if (d >= -21 && d <= 20) EXPECT_TRUE(b > leak && b < 1.0f - leak) << x << ": " << b;
    }
}

// Edge_Smooth holds each channel from frame to frame; the time base makes the
// hold the same at any frame rate, and the first two frames are not held.
TEST_F(MaskFieldTest, SmoothingFollowsEdgeSmoothAndTheFrameTime) {
    const float lumaSequence[] = {0.20f, 0.22f, 0.24f, 0.26f, 0.80f, 0.65f, 0.66f, 0.40f};
    // Frame rates frame by frame, the last one held; a rate that changes
    // every frame shows which frame's step the fade takes.
    const struct {
        float edgeSmooth;
        std::vector<double> fps;
    } cases[] = {{0.8f, {60.0}},
                 {0.8f, {30.0}},
                 {1.0f, {60.0}},
                 {0.4f, {60.0}},
                 {0.0f, {60.0}},
                 {0.8f, {60.0, 20.0, 120.0, 16.0, 40.0, 90.0, 24.0, 60.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("Edge_Smooth " + std::to_string(c.edgeSmooth) + " from " + std::to_string(c.fps.front()) +
                     " fps");
        Open(480, 16);  // a new instance: a new field grid, warm-up included
        probe_->Set("Edge_Smooth", c.edgeSmooth);
        float held = 0.0f;
        float previousStep = 1.0f / 60.0f;  // before the first frame
        int frame = 0;
        for (float luma : lumaSequence) {
            const double fps = c.fps[std::min(size_t(frame), c.fps.size() - 1)];
            ++frame;
            probe_->SetStep(1.0 / fps);
            const host::Image picture = testsupport::SolidImage(960, 32, luma, luma, luma, 1.0f);
            const float stored = static_cast<float>(picture.Pixel(0, 0)[0]) / 255.0f;
            ASSERT_TRUE(probe_->Frame(picture));

            const double base = std::pow(0.9 * c.edgeSmooth, static_cast<double>(previousStep) * 60.0);
            const float amin = c.edgeSmooth > 0.001f ? static_cast<float>(1.0 - base) : 1.0f;
            if (frame <= 2) {
                held = stored;
            } else {
                const float share = std::clamp(
                    amin + testsupport::Smoothstep(0.06f, 0.35f, std::fabs(stored - held)), 0.0f, 1.0f);
                held += (stored - held) * share;
            }
            previousStep = frame == 1 ? 1.0f / 60.0f : static_cast<float>(1.0 / fps);

            const testsupport::Rgba got = probe_->Read().At(240, 8);
            EXPECT_NEAR(got[3], held, kHalfTolerance) << "frame " << frame;
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(got[ch], 1.0f) << "frame " << frame << " channel " << ch;
        }
        TearDown();
        probe_.reset();
    }
}

}  // namespace
