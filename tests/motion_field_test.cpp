// Motion detection through the real pipeline: the motion field the probe
// effect reads with motionAt, and the wrapper's motion reveal that the reveal
// history drives. Expected values come from the detectors' formulas run on
// the same pictures on the CPU.
#include "tests/support/field_model.h"
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::Grid;
using testsupport::Probe;
using testsupport::ProbeSession;
using testsupport::Smoothstep;

constexpr float kHalfTolerance = 2e-3f;

class MotionFieldTest : public testsupport::ProbeTest {
protected:
    void Open() {
        OpenProbe(ZYLI_PROBE_PLUGIN_PATH, 480, 16);
        if (!probe_) return;
        probe_->Set("Edge_Smooth", 0.0f);
        probe_->Set("Scope", 0.0f);  // Full Frame
    }
};

// A grey picture (960 x 32, twice the field grid) with a white square of
// `size` input pixels whose lower-left corner is at (x, y).
host::Image SquarePicture(int x0, int y0, int size, float background = 0.0f) {
    host::Image picture = testsupport::SolidImage(960, 32, background, background, background, 1.0f);
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x)
            if (x >= 0 && x < 960 && y >= 0 && y < 32) testsupport::PutPixel(picture, x, y, 1.0f, 1.0f, 1.0f, 1.0f);
    return picture;
}

// A still picture reports no raw motion and its history fades by
// Motion_Decay per 60 Hz frame, whatever the frame rate.
TEST_F(MotionFieldTest, StillPictureFadesItsHistoryOnTheSixtyHertzTimeBase) {
    const struct {
        double fps;
        float decay;
    } cases[] = {{60.0, 0.92f}, {30.0, 0.92f}, {120.0, 0.5f}, {60.0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("Motion_Decay " + std::to_string(c.decay) + " at " + std::to_string(c.fps) + " fps");
        Open();
        probe_->SetProbe(Probe::kMotion);
        probe_->Set("Motion_Decay", c.decay);
        probe_->SetStep(1.0 / c.fps);
        const host::Image black = testsupport::SolidImage(960, 32, 0.0f, 0.0f, 0.0f, 1.0f);
        const host::Image white = testsupport::SolidImage(960, 32, 1.0f, 1.0f, 1.0f, 1.0f);

        // Two warm-up frames, then the whole picture changes at once.
        ASSERT_TRUE(probe_->Frame(black));
        ASSERT_TRUE(probe_->Frame(black));
        EXPECT_EQ(probe_->Read().At(240, 8)[1], 0.0f) << "no raw motion during the warm-up";
        ASSERT_TRUE(probe_->Frame(white));
        testsupport::Rgba m = probe_->Read().At(240, 8);
        EXPECT_EQ(m[0], 1.0f);
        EXPECT_EQ(m[1], 1.0f);
        EXPECT_EQ(m[2], 1.0f) << "b holds the luma";

        const double perFrame = std::pow(static_cast<double>(c.decay), 60.0 / c.fps);
        double history = 1.0;
        for (int frame = 1; frame <= 10; ++frame) {
            ASSERT_TRUE(probe_->Frame(white));
            history *= perFrame;
            const testsupport::Pixels out = probe_->Read();
            for (int x : {0, 240, 479}) {
                m = out.At(x, 8);
                EXPECT_EQ(m[1], 0.0f) << "still frame " << frame;
                EXPECT_NEAR(m[0], history, kHalfTolerance + 0.005 * history) << "still frame " << frame;
            }
        }
        if (c.fps == 60.0 && c.decay == 0.92f) EXPECT_NEAR(history, 0.434, 0.001);  // 0.92^10
        CloseProbe();
    }
}

// Luma steps of a grey picture just below and above the detector's threshold
// and its upper edge, for two Motion_Sens values: thr = mix(0.14, 0.012, sens)
// and raw = smoothstep(thr, 2.5 thr + 0.02, |step|). Steps are whole 8-bit
// levels, so the input holds them exactly.
TEST_F(MotionFieldTest, RawMotionFollowsTheThresholdOfMotionSens) {
    const struct {
        float sens;
        std::vector<int> steps;  // in 1/255: below thr, just above, middle, below and above the upper edge
    } cases[] = {
        {0.2f, {29, 33, 54, 77, 80}},  // thr 0.1144 (29.2 levels), upper 0.306 (78.0)
        {0.9f, {6, 8, 14, 20, 22}},    // thr 0.0248 (6.3 levels), upper 0.082 (20.9)
    };
    const int base = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE("Motion_Sens " + std::to_string(c.sens));
        Open();
        probe_->SetProbe(Probe::kMotion);
        probe_->Set("Motion_Sens", c.sens);
        const float thr = 0.14f + (0.012f - 0.14f) * c.sens;
        auto grey = [](int level) {
            const float v = static_cast<float>(level) / 255.0f;
            return testsupport::SolidImage(960, 32, v, v, v, 1.0f);
        };
        for (int warm = 0; warm < 3; ++warm) ASSERT_TRUE(probe_->Frame(grey(base)));

        int previous = base;
        for (int step : c.steps) {
            for (int level : {base + step, base}) {  // up, then back down by the same step
                ASSERT_TRUE(probe_->Frame(grey(level)));
                const float change = std::fabs(static_cast<float>(level - previous) / 255.0f);
                const float want = Smoothstep(thr, thr * 2.5f + 0.02f, change);
                // The previous luma is kept in half floats: 2.5e-4 times the slope of the smoothstep.
                const float slope = 1.5f / (thr * 1.5f + 0.02f);
                EXPECT_NEAR(probe_->Read().At(240, 8)[1], want, 2.5e-4f * slope + kHalfTolerance)
                    << "step of " << step << " levels";
                previous = level;
            }
        }
        CloseProbe();
    }
}

// A square moving over a black picture: raw motion exactly where the luma
// changed between two frames, and a trail that spreads and fades behind it.
// The detector compares the luma of the premultiplied colour, so light that
// a host sends with zero alpha (additive content) moves too; the mask's own
// luma, which ignores colour without alpha, must not stand in for it.
TEST_F(MotionFieldTest, ColourWithoutAlphaCountsAsMotion) {
    Open();
    probe_->SetProbe(Probe::kMotion);
    const host::Image dark = testsupport::SolidImage(960, 32, 0.0f, 0.0f, 0.0f, 0.0f);
    host::Image light(960, 32);  // white light at zero alpha, as it arrives
    for (size_t i = 0; i < light.rgba.size(); i += 4) light.rgba[i] = light.rgba[i + 1] = light.rgba[i + 2] = 255;
    for (int warm = 0; warm < 3; ++warm) ASSERT_TRUE(probe_->Frame(dark));
    ASSERT_TRUE(probe_->Frame(light));
    const testsupport::Rgba m = probe_->Read().At(240, 8);
    EXPECT_EQ(m[1], 1.0f) << "raw motion";
    EXPECT_EQ(m[2], 1.0f) << "b holds the luma";
    CloseProbe();
}

TEST_F(MotionFieldTest, MovingSquareGivesRawMotionAlongItsEdgesAndATrail) {
    Open();
    probe_->SetProbe(Probe::kMotion);
    const float sens = 0.6f, decay = 0.92f;  // the defaults
    const float thr = 0.14f + (0.012f - 0.14f) * sens;

    Grid history(480, 16), previousLuma(480, 16);
    for (int frame = 1; frame <= 7; ++frame) {
        // still for the warm-up, then 8 input pixels (4 texels) per frame
        const int x0 = 200 + 8 * std::max(0, frame - 2);
        const host::Image picture = SquarePicture(x0, 8, 16);
        ASSERT_TRUE(probe_->Frame(picture));

        const Grid luma = testsupport::ModelPremultipliedLuma(picture);
        const float warm = frame > 2 ? 1.0f : 0.0f;
        const float perFrame = decay;  // steps of 1/60 s
        Grid raw(480, 16), next(480, 16);
        const Grid& before = history;  // read clamped to the edge
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 480; ++x) {
                const float change = std::fabs(luma.At(x, y) - std::as_const(previousLuma).At(x, y));
                raw.At(x, y) = Smoothstep(thr, thr * 2.5f + 0.02f, change) * warm;
                const float nb =
                    0.25f * (before.At(x + 1, y) + before.At(x - 1, y) + before.At(x, y + 1) + before.At(x, y - 1));
                const float p = before.At(x, y);
                next.At(x, y) = std::max(raw.At(x, y), (p + (nb - p) * 0.5f) * perFrame);
            }
        history = next;
        previousLuma = luma;

        const testsupport::Pixels out = probe_->Read();
        int misses = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 480; ++x) {
                const testsupport::Rgba m = out.At(x, y);
                const float want[3] = {history.At(x, y), raw.At(x, y), luma.At(x, y)};
                for (int c = 0; c < 3; ++c)
                    if (std::fabs(m[c] - want[c]) > kHalfTolerance + 0.005f && ++misses <= 5)
                        ADD_FAILURE() << "frame " << frame << " texel (" << x << ", " << y << ") channel " << c
                                      << " is " << m[c] << ", want " << want[c];
            }
        EXPECT_EQ(misses, 0) << "frame " << frame;
    }
    // The last step moved the square from texels 116..123 to 120..127: raw
    // motion in the band it left and the band it entered, none where it stayed
    // or far away, and a fading trail further back.
    const testsupport::Pixels out = probe_->Read();
    EXPECT_NEAR(out.At(117, 8)[1], 1.0f, 0.01f) << "the band the square left";
    EXPECT_NEAR(out.At(125, 8)[1], 1.0f, 0.01f) << "the band the square entered";
    EXPECT_NEAR(out.At(121, 8)[1], 0.0f, 0.01f) << "covered in both frames";
    EXPECT_NEAR(out.At(300, 8)[1], 0.0f, 0.01f) << "far away";
    EXPECT_GT(out.At(110, 8)[0], 0.3f) << "the trail behind the square";
    EXPECT_LT(out.At(110, 8)[0], 0.9f) << "the trail fades";
}

// The reveal history at the stabiliser's size, as the wrapper uses it: it
// shows the effect where the picture moves and the untouched input elsewhere.
struct RevealModel {
    static constexpr int kW = 960, kH = 32;
    std::vector<float> history = std::vector<float>(kW * kH, 0.0f);  // stored 8-bit, starts cleared
    host::Image previous{kW, kH};

    static float PremultipliedLuma(const uint8_t* p) {
        return testsupport::Luma(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
    }
    float H(int x, int y) const {
        return history[size_t(std::clamp(y, 0, kH - 1)) * kW + size_t(std::clamp(x, 0, kW - 1))];
    }

    void Step(const host::Image& current, float warm, float thr, float decay) {
        auto rawAt = [&](int x, int y) {
            x = std::clamp(x, 0, kW - 1);
            y = std::clamp(y, 0, kH - 1);
            const uint8_t* c = current.Pixel(x, y);
            const uint8_t* p = previous.Pixel(x, y);
            const float d = std::max(std::fabs(PremultipliedLuma(c) - PremultipliedLuma(p)),
                                     std::fabs(c[3] / 255.0f - p[3] / 255.0f) * 0.8f);
            return d >= thr ? 1.0f : 0.0f;
        };
        std::vector<float> next(history.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float n = 0.0f;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) n += rawAt(x + i, y + j);
                const float raw = Smoothstep(2.5f, 5.0f, n) * warm;
                const float hb = 0.5f * H(x, y) + 0.125f * (H(x + 2, y) + H(x - 2, y) + H(x, y + 2) + H(x, y - 2));
                const float h = std::max(raw, hb * decay);
                next[size_t(y) * kW + size_t(x)] = std::round(h * 255.0f) / 255.0f;
            }
        history = next;
        previous = current;
    }

    // What the wrapper shows at output pixel (x, y) of the 480 x 16 output:
    // the reveal and the input are both sampled between 2 x 2 texels.
    testsupport::Rgba Output(const host::Image& picture, int x, int y, float motion) const {
        float h = 0.0f;
        float input[4] = {0, 0, 0, 0};
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                h += 0.25f * H(2 * x + i, 2 * y + j);
                for (int c = 0; c < 4; ++c) input[c] += 0.25f * picture.Pixel(2 * x + i, 2 * y + j)[c] / 255.0f;
            }
        const float mv = Smoothstep(0.02f, 0.5f, h);
        const float w = 1.0f + (mv - 1.0f) * motion;
        const float effect[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        testsupport::Rgba out{};
        for (int c = 0; c < 4; ++c) out[c] = input[c] + (effect[c] - input[c]) * w;
        return out;
    }
};

TEST_F(MotionFieldTest, MotionRevealShowsTheEffectOnlyWhereThePictureMoves) {
    // The host's texture as it is, and padded in one direction or both: the
    // reveal sits on the picture whatever the texture around it.
    const struct {
        uint32_t width, height;  // 0: the picture's own size
    } textures[] = {{0, 0}, {1024, 32}, {960, 48}, {1000, 40}};
    for (const auto& texture : textures) {
        SCOPED_TRACE("texture " + std::to_string(texture.width) + " x " + std::to_string(texture.height));
        Open();
        probe_->SetProbe(Probe::kSolid);
        probe_->Set("Motion_Mode", 1.0f);
        probe_->Set("Motion", 1.0f);
        const float thr = 0.14f - 0.11f * 0.6f;
        const float decay = static_cast<float>(std::pow(static_cast<double>(0.92f), 60.0 * (1.0 / 60.0)));

        RevealModel model;
        for (int frame = 1; frame <= 8; ++frame) {
            const float motion = frame == 8 ? 0.5f : 1.0f;
            if (frame == 8) probe_->Set("Motion", motion);
            const host::Image picture = SquarePicture(100 + 4 * frame, 8, 16, 0.3f);
            ASSERT_TRUE(probe_->Frame(picture, texture.width, texture.height));
            model.Step(picture, frame >= 3 ? 1.0f : 0.0f, thr, decay);

            const testsupport::Pixels out = probe_->Read();
            int misses = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 480; ++x) {
                    const testsupport::Rgba got = out.At(x, y), want = model.Output(picture, x, y, motion);
                    for (int c = 0; c < 4; ++c)
                        if (std::fabs(got[c] - want[c]) > 0.02f && ++misses <= 5)
                            ADD_FAILURE() << "frame " << frame << " pixel (" << x << ", " << y << ") channel " << c
                                          << " is " << got[c] << ", want " << want[c];
                }
            EXPECT_EQ(misses, 0) << "frame " << frame;

            const float grey = 77.0f / 255.0f;  // 0.3 as stored
            if (frame <= 2) {  // warm-up: the untouched input everywhere, though the square moves
                EXPECT_NEAR(out.At(57, 8)[0], 1.0f, 0.005f) << "the moving square as it is, frame " << frame;
                EXPECT_NEAR(out.At(40, 8)[0], grey, 0.005f) << "frame " << frame;
            }
            if (frame >= 3 && frame < 8) {
                const int front = (100 + 4 * frame + 16) / 2 - 1;  // output pixel just inside the square's front
                EXPECT_NEAR(out.At(front, 8)[0], 0.0f, 0.005f) << "the effect where it moves, frame " << frame;
                EXPECT_NEAR(out.At(front, 8)[1], 1.0f, 0.005f) << "frame " << frame;
                EXPECT_NEAR(out.At(300, 8)[0], grey, 1e-3f) << "the input where nothing moves, frame " << frame;
                EXPECT_NEAR(out.At(300, 8)[1], grey, 1e-3f) << "frame " << frame;
            }
        }
        // "No Motion" skips the reveal: the effect everywhere.
        probe_->Set("Motion_Mode", 0.0f);
        ASSERT_TRUE(probe_->Frame(SquarePicture(140, 8, 16, 0.3f), texture.width, texture.height));
        const testsupport::Rgba still = probe_->Read().At(300, 8);
        EXPECT_EQ(still[0], 0.0f);
        EXPECT_EQ(still[1], 1.0f);
        TearDown();
        probe_.reset();
    }
}

}  // namespace
