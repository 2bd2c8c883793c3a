// The size and time rules of a frame, checked alone: they need no GL, and a
// wrong rounding or bound here moves every target and every step.
#include "framework/frame_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FrameRules, FieldHeightFollowsTheViewportAspectWithAMinimumOf16) {
    const struct {
        int width, height, expected;
    } cases[] = {
        {1920, 1080, 270},  // the usual grid
        {1080, 1920, 853},  // portrait: 853.33
        {1000, 1000, 480},
        {64, 3, 23},        // 22.5 rounds away from zero
        {8000, 200, 16},    // 12, raised to the minimum
        {0, 0, 480},        // sides taken as at least 1
        {-5, 2, 960},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fx::FieldHeight(c.width, c.height), c.expected) << c.width << " x " << c.height;
}

TEST(FrameRules, RenderScaleByOptionAndAutomatic) {
    const struct {
        int option, width, height;
        float expected;
    } cases[] = {
        {1, 7680, 4320, 1.0f},    // "Full" whatever the size
        {2, 1920, 1080, 0.75f},
        {3, 20, 20, 0.5f},
        {0, 1920, 1080, 1.0f},    // "Auto": c = 2
        {0, 4096, 2160, 1.0f},    // c = 0.968, not below 0.92
        {0, 7680, 4320, 0.5f},    // c = 0.5 exactly
        {0, 9799621, 1, 1.0f},    // c just above 0.92
        {-1, 7680, 4320, 0.5f},   // no Render_Scale parameter: automatic
        {4, 7680, 4320, 0.5f},    // an index past the labels: automatic
        {0, 1, 1, 1.0f},          // one pixel or none: full size
        {0, 0, 0, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fx::RenderScaleFor(c.option, c.width, c.height), c.expected)
            << "option " << c.option << " at " << c.width << " x " << c.height;

    // From 9,799,622 pixels (8,294,400 / 0.92^2 = 9,799,621.9) the automatic scale is c itself.
    EXPECT_EQ(fx::RenderScaleFor(0, 9799622, 1), static_cast<float>(std::sqrt(8294400.0 / 9799622.0)));
    EXPECT_EQ(fx::RenderScaleFor(0, 10000, 2000), static_cast<float>(std::sqrt(8294400.0 / 20000000.0)));
}

TEST(FrameRules, RenderSideRoundsHalfAwayFromZeroWithAMinimumOf16) {
    const struct {
        int side;
        float scale;
        int expected;
    } cases[] = {
        {1920, 0.75f, 1440}, {1080, 0.75f, 810}, {7680, 0.5f, 3840},
        {33, 0.5f, 17},  // 16.5
        {20, 0.5f, 16},  // 10, raised
        {0, 1.0f, 16},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::RenderSide(c.side, c.scale), c.expected) << c.side << " x " << c.scale;
}

TEST(FrameRules, TimeStepClampsAndFallsBackToOneSixtieth) {
    const float sixtieth = 1.0f / 60.0f;
    const struct {
        double previous, now;
        float expected;
    } cases[] = {
        {-1.0, 5.0, sixtieth},             // first frame
        {2.0, 2.0, sixtieth},              // clock stands still
        {3.0, 2.0, sixtieth},              // clock jumps back
        {0.0, 1.0, 0.06666667f},           // one second: 1/15
        {0.0, 0.08, 0.06666667f},          // between 1/15 and 1/10
        {0.0, 0.001, 0.004166667f},        // 1/240
        {10.0, 10.02, static_cast<float>(10.02 - 10.0)},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(fx::FrameStep(c.previous, c.now), c.expected) << c.previous << " -> " << c.now;
}

TEST(FrameRules, StepClockKeepsTheLastStepAndRestartsAsAFirstFrame) {
    fx::FrameStepClock clock;
    EXPECT_FLOAT_EQ(clock.dt, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(clock.Step(4.0), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(clock.Step(4.05), 0.05f);
    EXPECT_FLOAT_EQ(clock.dt, 0.05f);
    clock.Restart();
    EXPECT_FLOAT_EQ(clock.Step(4.1), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(clock.Step(4.2), 0.06666667f);  // 0.1 s, clamped
}

}  // namespace
