// Specialised main programs against the full one. A variant takes out what a
// frame has switched off, so for every switch setting it must draw what the
// full program draws; a switch flipped on a live instance draws correctly at
// once, and the variant takes over within a few frames.
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"

#include "host/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

enum Param : uint32_t {
    kVolume3D = 5, kMotionMode = 7, kStudio3D = 11, kDebris = 12, kMaterial = 15, kInertia = 17
};

// A patterned disc with a soft edge sliding across the frame: the fields, the
// physics, the reveal and the debris all have something to follow.
host::Image MovingDisc(int width, int height, int frame) {
    host::Image picture(width, height);
    const float cx = 0.25f + 0.5f * static_cast<float>(frame % 60) / 60.0f, cy = 0.5f, radius = 0.3f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
            const float dx = (u - cx) * static_cast<float>(width) / static_cast<float>(height), dy = v - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp((radius - d) / 0.04f, 0.0f, 1.0f);
            const float stripes = 0.5f + 0.5f * std::sin(40.0f * u + 25.0f * v);
            uint8_t* p = picture.Pixel(x, y);
            p[0] = static_cast<uint8_t>(std::lround(255.0f * a * stripes));
            p[1] = static_cast<uint8_t>(std::lround(255.0f * a * 0.6f));
            p[2] = static_cast<uint8_t>(std::lround(255.0f * a * (1.0f - stripes)));
            p[3] = static_cast<uint8_t>(std::lround(255.0f * a));
        }
    }
    return picture;
}

struct Setting {
    const char* name;
    std::vector<host::ParameterValue> values;
};

// `frames` frames of the moving disc through Zyli_LEDFrame, with the
// specialised programs or (ZYLI_NO_VARIANTS=1, read when the instance is
// made) with the full program only.
std::vector<host::Image> Render(const Setting& setting, bool variants, int frames) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    if (variants)
        unsetenv("ZYLI_NO_VARIANTS");
    else
        setenv("ZYLI_NO_VARIANTS", "1", 1);
    host::SessionOptions options;
    options.pluginPath = ZYLI_PLUGIN_PATH;
    options.width = 96;
    options.height = 54;
    std::string error;
    auto session = host::Session::Create(options, &error);
    unsetenv("ZYLI_NO_VARIANTS");
    std::vector<host::Image> pictures;
    if (!session) {
        ADD_FAILURE() << error;
        return pictures;
    }
    for (int f = 0; f < frames; ++f) {
        EXPECT_TRUE(session->SetInputPicture(MovingDisc(options.width, options.height, f)));
        host::FrameSettings frame;
        frame.time = 1.0 + f / 30.0;
        frame.barPhase = host::BarPhase(frame.time, frame.bpm);
        frame.parameters = setting.values.data();
        frame.parameterCount = setting.values.size();
        EXPECT_TRUE(session->RenderFrame(frame));
        pictures.push_back(session->ReadOutput());
    }
    session->Close();
    const std::vector<std::string> problems = session->TakeProblems();
    EXPECT_TRUE(problems.empty()) << testsupport::JoinLines(problems);
    return pictures;
}

TEST(ProgramVariants, EverySwitchSettingDrawsThePictureOfTheFullProgram) {
    const Setting settings[] = {
        {"defaults (Studio 3D, reveal and Volume 3D off)", {}},
        {"Studio 3D on", {{kStudio3D, 1.0f}}},
        {"reveal on", {{kMotionMode, 1.0f}}},
        {"Volume 3D on", {{kVolume3D, 0.8f}}},
        {"inertia off", {{kInertia, 0.0f}}},
        {"all on", {{kStudio3D, 0.7f}, {kMotionMode, 1.0f}, {kVolume3D, 0.6f}, {kInertia, 2.0f}}},
        {"all off", {{kInertia, 0.0f}}},
        {"debris Water, all off", {{kInertia, 0.0f}, {kDebris, 1.0f}, {kMaterial, 5.0f}}},
        {"Volume 3D below its threshold", {{kVolume3D, 0.0005f}}},
    };
    constexpr int kFrames = 60;
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        const std::vector<host::Image> full = Render(s, false, kFrames);
        const std::vector<host::Image> specialised = Render(s, true, kFrames);
        ASSERT_EQ(full.size(), specialised.size());
        int worst = 0, worstFrame = -1;
        for (size_t f = 0; f < full.size(); ++f) {
            for (int y = 0; y < full[f].height; ++y) {
                for (int x = 0; x < full[f].width; ++x) {
                    for (int c = 0; c < 4; ++c) {
                        const int d = std::abs(int(full[f].Pixel(x, y)[c]) - int(specialised[f].Pixel(x, y)[c]));
                        if (d > worst) worst = d, worstFrame = static_cast<int>(f);
                    }
                }
            }
        }
        EXPECT_LE(worst, 1) << "largest difference " << worst << "/255 at frame " << worstFrame;
    }
}

class ProgramVariantsLive : public testsupport::ProbeTest {
protected:
    std::string Calls() {
        host::Session& session = probe_->session();
        const char* calls = session.plugin().ParameterDisplay(session.instance(), 0);
        return calls ? calls : "";
    }
};

// The hooks probe tells whether a variant drew. Its reveal is off by default
// and its inertia on, so a variant exists for its defaults and none with the
// reveal on.
TEST_F(ProgramVariantsLive, AFlippedSwitchDrawsAtOnceAndTheVariantTakesOver) {
    constexpr int kWidth = 96, kHeight = 54, kBound = 30;
    OpenProbe(ZYLI_PROBE_HOOKS_PLUGIN_PATH, kWidth, kHeight);
    ASSERT_TRUE(probe_);
    const host::Image grey = testsupport::SolidImage(kWidth, kHeight, 0.5f, 0.5f, 0.5f, 1.0f);

    int frames = 0;
    do {
        ASSERT_TRUE(probe_->Frame(grey));
    } while (Calls().find("variant") == std::string::npos && ++frames < kBound);
    EXPECT_LT(frames, kBound) << "the variant never took over";
    const testsupport::Pixels withVariant = probe_->Read();

    probe_->Set("Motion_Mode", 1.0f);  // the reveal on: the full program's setting
    ASSERT_TRUE(probe_->Frame(grey));
    EXPECT_EQ(Calls(), "FSBAD") << "the frame right after the flip";

    probe_->Set("Motion_Mode", 0.0f);  // back: the variant is linked already
    ASSERT_TRUE(probe_->Frame(grey));
    EXPECT_EQ(Calls(), "FSBAD variant");
    const testsupport::Pixels back = probe_->Read();
    ASSERT_EQ(withVariant.rgba.size(), back.rgba.size());
    for (size_t i = 0; i < back.rgba.size(); ++i) ASSERT_NEAR(back.rgba[i], withVariant.rgba[i], 1.0f / 255.0f);
}

}  // namespace
