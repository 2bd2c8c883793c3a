// Specialised main programs against the full one. A variant takes out what a
// frame has switched off, so for every switch setting it must draw what the
// full program draws; a switch flipped on a live instance draws correctly at
// once, and the variant takes over within a few frames.
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"
#include "tests/support/gl_objects.h"

#include "host/gl_api.h"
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
    kFrame = 0, kSize = 1, kVolume3D = 5, kMix = 6, kMotionMode = 7, kStudio3D = 11, kDebris = 12, kMaterial = 15, kInertia = 17, kScope = 18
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

// `frames` frames of the moving disc through Zyli_LEDFrame, one instance per
// setting in one context, their frames interleaved; with the specialised
// programs or (ZYLI_NO_VARIANTS=1, read when an instance is made) with the
// full programs only. Pictures per instance, per frame.
constexpr int kSessionWidth = 96, kSessionHeight = 54;
struct SessionSize {
    int width = kSessionWidth, height = kSessionHeight;
    int viewportX = 0, viewportY = 0;  // the viewport's corner in the host framebuffer
};

// A session of Zyli_LEDFrame with `instances` instances, made with the
// specialised programs allowed or not; null (and `error`) when it fails.
std::unique_ptr<host::Session> OpenSession(bool variants, size_t instances, std::vector<host::Instance>* made,
                                           std::string* error, SessionSize size = {}) {
    if (variants)
        unsetenv("ZYLI_NO_VARIANTS");
    else
        setenv("ZYLI_NO_VARIANTS", "1", 1);
    host::SessionOptions options;
    options.pluginPath = ZYLI_PLUGIN_PATH;
    options.width = size.width;
    options.height = size.height;
    options.viewportX = size.viewportX;
    options.viewportY = size.viewportY;
    auto session = host::Session::Create(options, error);
    if (session) {
        made->push_back(session->instance());
        while (made->size() < instances) made->push_back(session->AddInstance());
    }
    unsetenv("ZYLI_NO_VARIANTS");
    return session;
}

std::vector<std::vector<host::Image>> RenderInstances(const std::vector<Setting>& settings, bool variants,
                                                      int frames, SessionSize size = {}) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    std::string error;
    std::vector<host::Instance> instances;
    auto session = OpenSession(variants, settings.size(), &instances, &error, size);
    std::vector<std::vector<host::Image>> pictures(settings.size());
    if (!session) {
        ADD_FAILURE() << error;
        return pictures;
    }
    for (int f = 0; f < frames; ++f) {
        EXPECT_TRUE(session->SetInputPicture(MovingDisc(size.width, size.height, f)));
        for (size_t i = 0; i < settings.size(); ++i) {
            host::FrameSettings frame;
            frame.time = 1.0 + f / 30.0;
            frame.barPhase = host::BarPhase(frame.time, frame.bpm);
            frame.parameters = settings[i].values.data();
            frame.parameterCount = settings[i].values.size();
            EXPECT_TRUE(session->RenderFrame(frame, instances[i]));
            pictures[i].push_back(session->ReadOutput());
        }
    }
    session->Close();
    const std::vector<std::string> problems = session->TakeProblems();
    EXPECT_TRUE(problems.empty()) << testsupport::JoinLines(problems);
    return pictures;
}

std::vector<host::Image> Render(const Setting& setting, bool variants, int frames) {
    return RenderInstances({setting}, variants, frames).front();
}

// The largest difference of two sequences in 1/255 steps, and the frame it is in.
struct Difference {
    int worst = 0, frame = -1;
};
Difference Compare(const std::vector<host::Image>& a, const std::vector<host::Image>& b) {
    Difference d;
    if (a.size() != b.size()) return Difference{255, -1};
    for (size_t f = 0; f < a.size(); ++f) {
        if (a[f].rgba.size() != b[f].rgba.size()) return Difference{255, static_cast<int>(f)};
        for (size_t i = 0; i < a[f].rgba.size(); ++i) {
            const int step = std::abs(int(a[f].rgba[i]) - int(b[f].rgba[i]));
            if (step > d.worst) d = Difference{step, static_cast<int>(f)};
        }
    }
    return d;
}

constexpr int kFrames = 60;

// Each setting's two sequences within 1/255 of each other.
void ExpectSamePictures(const std::vector<Setting>& settings, const std::vector<std::vector<host::Image>>& a,
                        const std::vector<std::vector<host::Image>>& b) {
    ASSERT_EQ(a.size(), settings.size());
    ASSERT_EQ(b.size(), settings.size());
    for (size_t i = 0; i < settings.size(); ++i) {
        SCOPED_TRACE(settings[i].name);
        const Difference d = Compare(a[i], b[i]);
        EXPECT_LE(d.worst, 1) << "largest difference " << d.worst << "/255 at frame " << d.frame;
    }
}

// One instance per setting, so each context compiles the full programs once.
void ExpectVariantsDrawTheFullProgramsPictures(const std::vector<Setting>& settings, SessionSize size = {},
                                               int frames = kFrames) {
    ExpectSamePictures(settings, RenderInstances(settings, false, frames, size),
                       RenderInstances(settings, true, frames, size));
}

// ZYLI_NO_VARIANTS=1, the comparisons' reference, keeps an instance on the
// full programs: the defaults (Studio 3D off) make a variant otherwise.
TEST(ProgramVariants, NoVariantsKeepsAnInstanceOnItsFullPrograms) {
    size_t programs[2] = {};
    for (int variants = 0; variants < 2; ++variants) {
        std::string error;
        std::vector<host::Instance> instances;
        auto session = OpenSession(variants != 0, 1, &instances, &error);
        ASSERT_TRUE(session) << error;
        ASSERT_TRUE(session->SetInputPicture(MovingDisc(kSessionWidth, kSessionHeight, 0)));
        for (int f = 0; f < 3; ++f) {
            host::FrameSettings frame;
            frame.time = 1.0 + f / 30.0;
            ASSERT_TRUE(session->RenderFrame(frame));
        }
        programs[variants] = testsupport::GLObjects::Snapshot().programs.size();
        session->Close();
    }
    EXPECT_GT(programs[1], programs[0]) << "the variant is made only where variants are allowed";
}

TEST(ProgramVariants, EveryMainSwitchSettingDrawsThePictureOfTheFullProgram) {
    ExpectVariantsDrawTheFullProgramsPictures({
        {"defaults (Studio 3D, reveal and Volume 3D off)", {}},
        {"Studio 3D on", {{kStudio3D, 1.0f}}},
        {"reveal on", {{kMotionMode, 1.0f}}},
        {"Volume 3D on", {{kVolume3D, 0.8f}}},
        {"inertia off", {{kInertia, 0.0f}}},
        {"all on", {{kStudio3D, 0.7f}, {kMotionMode, 1.0f}, {kVolume3D, 0.6f}, {kInertia, 2.0f}}},
        {"all off", {{kInertia, 0.0f}}},
        {"Volume 3D below its threshold", {{kVolume3D, 0.0005f}}},
    });
}

// The LED grid takes one point a pixel where its cells are 4 pixels or more
// (Size / 1080 x the height): there its frame switch holds and a variant
// without the loop draws. At 320 x 180 a cell is Size / 6 pixels: the switch
// holds from Size 24 on, with a margin at 24 itself, where the general text
// draws; its edge is blurred below 10 pixels a cell, so each of these takes
// the soft edge's way. Both sides of the boundary, the largest Size, and Size
// changed on the way.
TEST(ProgramVariants, TheOnePointLEDGridDrawsThePictureOfTheLoop) {
    const SessionSize size{320, 180};
    ExpectVariantsDrawTheFullProgramsPictures({{"Size 40", {{kSize, 40.0f}}},
                                               {"Size 24.1", {{kSize, 24.1f}}},
                                               {"Size 24, the boundary", {{kSize, 24.0f}}},
                                               {"Size 23.9", {{kSize, 23.9f}}},
                                               {"Size 30, Volume 3D on", {{kSize, 30.0f}, {kVolume3D, 0.7f}}}},
                                              size, 12);

    // A frame the switch holds for draws with programs of its own: one more
    // for each of the box's three pieces (the border, the band along the box's
    // edge, the box) when Size crosses the boundary, drawing within a few frames.
    std::string error;
    std::vector<host::Instance> instances;
    auto session = OpenSession(true, 1, &instances, &error, size);
    ASSERT_TRUE(session) << error;
    ASSERT_TRUE(session->SetInputPicture(MovingDisc(size.width, size.height, 0)));
    auto programsAfter = [&](float ledSize) {
        const host::ParameterValue value{kSize, ledSize};
        host::FrameSettings frame;
        frame.parameters = &value;
        frame.parameterCount = 1;
        for (int f = 0; f < 10; ++f) {
            frame.time = 1.0 + f / 30.0;
            EXPECT_TRUE(session->RenderFrame(frame));
        }
        return testsupport::GLObjects::Snapshot().programs.size();
    };
    const size_t general = programsAfter(20.0f);
    EXPECT_EQ(programsAfter(20.5f), general) << "the same key: no program more";
    EXPECT_EQ(programsAfter(36.0f), general + 3) << "the one-point variants";
    session->Close();
    EXPECT_TRUE(session->TakeProblems().empty());
}

// The LED Frame's box is its frame region: the pixels sure to be inside it
// draw with a variant that has only the inset's way, those sure to be in the
// border with one that has only the LEDs', the band along its edge (as wide
// as the generic inertia can move the picture) with the general text; and Mix
// at its top is a constant of the variants. Each setting must draw the full
// program's picture: the box at both ends of Frame, the band at Inertia 2 on
// the moving disc, the person scope, the LED grid's footprint loop (Size 4)
// in the border, Mix below its top, and a portrait picture.
TEST(ProgramVariants, TheLEDFramesBoxAndBorderDrawThePictureOfTheWholeText) {
    const std::vector<Setting> settings = {
        {"defaults", {}},
        {"Frame 0.03, Inertia 2", {{kFrame, 0.03f}, {kInertia, 2.0f}}},
        {"Frame 0.3, person scope, Inertia 2", {{kFrame, 0.3f}, {kScope, 1.0f}, {kInertia, 2.0f}}},
        {"Size 4, inertia off", {{kSize, 4.0f}, {kInertia, 0.0f}}},
        {"Mix 0.5, Volume 3D on", {{kMix, 0.5f}, {kVolume3D, 0.7f}}},
    };
    ExpectVariantsDrawTheFullProgramsPictures(settings, SessionSize{320, 180}, 24);
    ExpectVariantsDrawTheFullProgramsPictures({settings[0], settings[2]}, SessionSize{90, 160}, 24);
}

// A host may hand over a viewport away from its framebuffer's corner: the
// pieces are cut in the viewport, so the picture there is the one drawn at
// the corner, the box's band included (Inertia 2), within the last bit of
// the interpolation, which the driver works out from the window's corner.
TEST(ProgramVariants, TheLEDFramesRegionFollowsTheHostsViewport) {
    const std::vector<Setting> settings = {{"defaults", {}}, {"Inertia 2", {{kInertia, 2.0f}}}};
    ExpectSamePictures(settings, RenderInstances(settings, true, 12, SessionSize{160, 90}),
                       RenderInstances(settings, true, 12, SessionSize{160, 90, 37, 21}));
}

// Each piece of the region draws: at the defaults three variants are made
// (the border's, the band's and the box's), and the host's scissor box is
// left as it was, with the test off.
TEST(ProgramVariants, TheLEDFramesRegionDrawsEachPieceWithItsOwnProgram) {
    size_t programs[2] = {};
    GLint box[4] = {};
    for (int variants = 0; variants < 2; ++variants) {
        std::string error;
        std::vector<host::Instance> instances;
        auto session = OpenSession(variants != 0, 1, &instances, &error, SessionSize{160, 90});
        ASSERT_TRUE(session) << error;
        ASSERT_TRUE(session->SetInputPicture(MovingDisc(160, 90, 0)));
        glScissor(3, 5, 7, 9);
        for (int f = 0; f < 6; ++f) {
            host::FrameSettings frame;
            frame.time = 1.0 + f / 30.0;
            ASSERT_TRUE(session->RenderFrame(frame));
        }
        programs[variants] = testsupport::GLObjects::Snapshot().programs.size();
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
        session->Close();
        EXPECT_TRUE(session->TakeProblems().empty());
    }
    EXPECT_EQ(programs[1], programs[0] + 3) << "a variant for each piece";
    EXPECT_TRUE(box[0] == 3 && box[1] == 5 && box[2] == 7 && box[3] == 9)
        << "scissor box " << box[0] << "," << box[1] << " " << box[2] << "x" << box[3];
}

// Every material (options 2 and up), the debris at full amount over the
// person scope: the render has a variant per piece shape.
TEST(ProgramVariants, EveryDebrisMaterialDrawsThePictureOfTheFullProgram) {
    static const char* const kMaterials[] = {"Fragment", "Solid",    "Leaf Paper", "Water",     "Viscous",
                                             "Gas Fire", "Light",    "Sparks",     "Sand Dust", "Digital"};
    std::vector<Setting> settings;
    for (int m = 0; m < 10; ++m)
        settings.push_back({kMaterials[m], {{kScope, 1.0f}, {kDebris, 1.0f}, {kMaterial, static_cast<float>(m + 2)}}});
    settings.push_back({"debris Water, all off", {{kInertia, 0.0f}, {kScope, 1.0f}, {kDebris, 1.0f}, {kMaterial, 5.0f}}});
    ExpectVariantsDrawTheFullProgramsPictures(settings);
}

// Two instances in one context with different switches: their variants are
// different programs, and the one they could share (the full program) is
// shared; neither picture may show the other's setting.
TEST(ProgramVariants, TwoInstancesWithDifferentSwitchesEachDrawTheirOwnPicture) {
    const std::vector<Setting> settings = {
        {"Studio 3D on, debris Sparks", {{kStudio3D, 1.0f}, {kScope, 1.0f}, {kDebris, 1.0f}, {kMaterial, 9.0f}}},
        {"reveal on, inertia off, debris Leaf Paper",
         {{kMotionMode, 1.0f}, {kInertia, 0.0f}, {kScope, 1.0f}, {kDebris, 1.0f}, {kMaterial, 4.0f}}},
    };
    std::vector<std::vector<host::Image>> alone;
    for (const Setting& setting : settings) alone.push_back(Render(setting, true, kFrames));
    ExpectSamePictures(settings, alone, RenderInstances(settings, true, kFrames));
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

// The probe's text does not compile without the generic motion, so the
// variant for Inertia 0 fails: the full program draws every frame, the
// failure is logged once, and switching back finds the good variant again.
TEST_F(ProgramVariantsLive, AVariantThatFailsLeavesTheFullProgramDrawingAndIsLoggedOnce) {
    constexpr int kWidth = 64, kHeight = 36;
    OpenProbe(ZYLI_PROBE_HOOKS_PLUGIN_PATH, kWidth, kHeight);
    ASSERT_TRUE(probe_);
    const host::Image grey = testsupport::SolidImage(kWidth, kHeight, 0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_TRUE(probe_->Frame(grey));
    const testsupport::Pixels before = probe_->Read();

    probe_->Set("Inertia", 0.0f);
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_TRUE(probe_->Frame(grey));
        EXPECT_EQ(Calls(), "FSBAD") << "frame " << frame;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string message = "no program without the generic motion";
    const size_t first = log.find(message);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(message, first + message.size()), std::string::npos) << "logged more than once:\n" << log;
    const testsupport::Pixels full = probe_->Read();
    ASSERT_EQ(full.rgba.size(), before.rgba.size());
    for (size_t i = 0; i < full.rgba.size(); ++i) ASSERT_NEAR(full.rgba[i], before.rgba[i], 1.0f / 255.0f);

    probe_->Set("Inertia", 1.0f);
    int frames = 0;
    do {
        ASSERT_TRUE(probe_->Frame(grey));
    } while (Calls().find("variant") == std::string::npos && ++frames < 30);
    EXPECT_LT(frames, 30) << "the good variant did not draw again";
}

}  // namespace
