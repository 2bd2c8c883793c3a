// The hooks an effect may override and the brand kit, through an effect that
// uses them all (tests/fixtures/hooks_probe_effect.cpp): each hook runs once a
// frame, in its place, with the GL state it is promised, and what it sets
// reaches the picture.
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using testsupport::ProbeSession;

class EffectHooksTest : public testsupport::ProbeTest {};

TEST_F(EffectHooksTest, EveryHookRunsInItsPlaceAndTheBrandKitDrawsTheEffectsLogo) {
    constexpr int kWidth = 96, kHeight = 54;
    OpenProbe(ZYLI_PROBE_HOOKS_PLUGIN_PATH, kWidth, kHeight);
    ASSERT_TRUE(probe_);
    const host::Image grey = testsupport::SolidImage(kWidth, kHeight, 0.5f, 0.5f, 0.5f, 1.0f);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(probe_->Frame(grey));

    host::Session& session = probe_->session();
    const char* calls = session.plugin().ParameterDisplay(session.instance(), 0);
    ASSERT_NE(calls, nullptr);
    // After the fields (host viewport, no program), then around the main
    // draw with the main program in use, the brand hooks outermost.
    EXPECT_EQ(std::string(calls).substr(0, 5), "FSBAD");

    const testsupport::Pixels out = probe_->Read();
    auto expectColour = [&](int x, int y, float r, float g, float b, const char* what) {
        const testsupport::Rgba c = out.At(x, y);
        EXPECT_NEAR(c[0], r, 0.01f) << what;
        EXPECT_NEAR(c[1], g, 0.01f) << what;
        EXPECT_NEAR(c[2], b, 0.01f) << what;
        EXPECT_NEAR(c[3], 1.0f, 0.01f) << what;
    };
    // BeforeMainDraw's tint everywhere; the brand logo (0.16 of the height,
    // centred) over it in the middle, read from the unit the effect bound.
    expectColour(2, 2, 1.0f, 0.0f, 0.0f, "corner: the effect's colour, tinted by BeforeMainDraw");
    expectColour(kWidth / 2, kHeight / 2, 0.0f, 0.0f, 1.0f, "middle: the logo");
}

}  // namespace
