// The example effect through the host harness: its own look, and the
// framework's services (scope, Studio 3D, inertia, debris) working for it.
#include "tests/support/probe_test.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::Pixels;
using testsupport::ProbeTest;

constexpr int kWidth = 96, kHeight = 54;

host::Image Grey(float left, float right) {
    host::Image picture(kWidth * 4, kHeight * 4);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const float v = x < picture.width / 2 ? left : right;
            testsupport::PutPixel(picture, x, y, v, v, v, 1.0f);
        }
    return picture;
}

// An opaque disc of radius 0.2 picture heights on black, its centre at `cx` of the width.
host::Image Figure(float cx) {
    host::Image picture(kWidth * 4, kHeight * 4);
    const float r = 0.2f * static_cast<float>(picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx * static_cast<float>(picture.width);
            const float dy = static_cast<float>(y) + 0.5f - 0.5f * static_cast<float>(picture.height);
            const float v = dx * dx + dy * dy <= r * r ? 1.0f : 0.0f;
            testsupport::PutPixel(picture, x, y, 0.8f * v, 0.5f * v, 0.3f * v, v);
        }
    return picture;
}

double Difference(const Pixels& a, const Pixels& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::fabs(a.rgba[i] - b.rgba[i]);
    return sum / static_cast<double>(a.rgba.size());
}

class PosterizeTest : public ProbeTest {
protected:
    void SetUp() override { OpenProbe(ZYLI_EFFECT_PATH, kWidth, kHeight); }

    Pixels Render(const host::Image& picture, int frames = 1) {
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(probe_->Frame(picture));
        return probe_->Read();
    }

    // The figure sweeping from left to right over `frames` frames, then still.
    Pixels Sweep(int frames, int stillFrames) {
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(probe_->Frame(Figure(0.3f + 0.4f * float(i) / float(frames))));
        return Render(Figure(0.7f), stillFrames);
    }
};

// Grey 0.3 (77 of 255) in n = Levels - 1 steps: floor(0.302 n + 0.5) / n.
TEST_F(PosterizeTest, FlatTonesPerLevel) {
    const struct {
        float levels, expected;
    } cases[] = {{2.0f, 0.0f}, {3.0f, 0.5f}, {4.0f, 1.0f / 3.0f}, {16.0f, 1.0f / 3.0f}, {7.4f, 2.0f / 6.0f}};
    for (const auto& c : cases) {
        probe_->Set("Levels", c.levels);
        const Pixels out = Render(Grey(0.3f, 0.3f));
        for (int x : {2, kWidth / 2, kWidth - 3}) {
            const auto px = out.At(x, kHeight / 2);
            EXPECT_NEAR(px[0], c.expected, 2e-3) << "Levels " << c.levels << " at x " << x;
            EXPECT_NEAR(px[3], 1.0f, 1e-4);
        }
    }
}

// A luma key passes the bright half only: the dark half keeps its grey.
TEST_F(PosterizeTest, OnlyInsideTheScope) {
    probe_->Set("Levels", 2.0f);
    probe_->Set("Scope", 1.0f);        // Person
    probe_->Set("Mask_Source", 1.0f);  // Luma Key
    probe_->Set("Luma_Key", 0.5f);
    probe_->Set("Edge_Smooth", 0.0f);
    const Pixels out = Render(Grey(0.8f, 0.3f), 8);
    EXPECT_NEAR(out.At(kWidth / 8, kHeight / 2)[0], 1.0f, 2e-3);
    EXPECT_NEAR(out.At(kWidth * 7 / 8, kHeight / 2)[0], 77.0f / 255.0f, 2e-3);
}

// Each switch the description leaves on changes the picture when turned up.
TEST_F(PosterizeTest, FrameworkServicesChangeThePicture) {
    probe_->Set("Levels", 16.0f);
    probe_->Set("Scope", 1.0f);  // Person, alpha: the figure
    const Pixels plain = Sweep(12, 1);

    probe_->Set("Studio_3D", 1.0f);
    const Pixels lit = Render(Figure(0.7f));
    EXPECT_GT(Difference(plain, lit), 1e-3) << "Studio 3D";
    probe_->Set("Studio_3D", 0.0f);

    // Inertia: right after the sweep stops the effect still lags behind the body.
    probe_->Set("Inertia", 2.0f);
    const Pixels riding = Sweep(12, 1);
    probe_->Set("Inertia", 0.0f);
    const Pixels fixed = Sweep(12, 1);
    EXPECT_GT(Difference(riding, fixed), 1e-3) << "inertia";

    probe_->Set("Material", 1.0f);  // Auto: this effect's Digital
    probe_->Set("Debris", 1.0f);
    const Pixels debris = Sweep(24, 1);
    EXPECT_GT(Difference(debris, fixed), 1e-3) << "debris";
}

}  // namespace
