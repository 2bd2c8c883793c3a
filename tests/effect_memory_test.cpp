// Effect memory (echoes, pre-pass, state) through ZyliProbeMemory, which
// writes what its main pass reads into a float framebuffer: sizes, capture
// timing, refills, wipes, iterations, value ranges, and a target that cannot
// be made. Expected values are worked out here from the size and time rules.
#include "framework/frame_rules.h"
#include "host/gl_api.h"
#include "tests/support/gl_objects.h"
#include "tests/support/probe_test.h"
#include "tests/support/texture_faults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::Rgba;

enum MemoryProbe { kEchoAge = 0, kEchoTap, kEchoCount, kPre, kPreSize, kState, kStateInfo };

TEST(MemorySizes, ScaledCappedAndPreSizes) {
    const struct {
        int width, height;
        float scale;
        fx::MemorySize expected;
    } scaled[] = {
        {1920, 1080, 0.5f, {960, 540}},    // echoes at their default scale
        {3840, 2160, 1.0f, {1920, 1080}},  // state: exactly at the cap after shrinking
        {7680, 4320, 1.0f, {1920, 1080}},
        {10, 10, 0.5f, {8, 8}},            // at least 8 a side
        {3, 1001, 0.5f, {8, 501}},         // 500.5 rounds away from zero
    };
    for (const auto& c : scaled) {
        const fx::MemorySize s = fx::ScaledMemorySize(c.width, c.height, c.scale);
        EXPECT_EQ(s, c.expected) << c.width << " x " << c.height << " gives " << s.width << " x " << s.height;
    }

    const struct {
        int width, height, maxArea;
        fx::MemorySize fixed, expected;
    } pre[] = {
        {1920, 1080, 1036800, {}, {1280, 720}},  // p = 720 / 1080
        {3840, 2160, 1036800, {}, {1357, 763}},  // p = 0.5, then shrunk by 0.7071
        {1280, 600, 1036800, {}, {1280, 600}},   // p = 1: full size up to 720 rows
        {3840, 2160, 1036800, {64, 36}, {64, 36}},
        {3840, 2160, 100, {}, {85, 48}},         // the area is never capped below 4096
        {1920, 1080, 1036800, {64, 0}, {1280, 720}},  // half a fixed size is none
    };
    for (const auto& c : pre) {
        const fx::MemorySize s = fx::PreSize(c.width, c.height, 0.5f, c.maxArea, c.fixed);
        EXPECT_EQ(s, c.expected) << c.width << " x " << c.height << " gives " << s.width << " x " << s.height;
    }
}

class EffectMemory : public testsupport::ProbeTest {
protected:
    void Open(const char* config, int width, int height) {
#if defined(_WIN32)
        _putenv_s("ZYLI_MEMORY_PROBE", config);
#else
        setenv("ZYLI_MEMORY_PROBE", config, 1);
#endif
        OpenProbe(ZYLI_PROBE_MEMORY_PLUGIN_PATH, width, height);
        width_ = width;
        height_ = height;
    }

    // A frame of one grey level, so every echo tells which frame it holds.
    Rgba FrameAndRead(int level, MemoryProbe what, float tap = 0.0f) {
        probe_->Set("Probe", static_cast<float>(what));
        probe_->Set("Tap", tap);
        EXPECT_TRUE(probe_->Frame(testsupport::SolidImage(width_, height_, level / 255.0f, 0.0f, 0.0f, 1.0f)));
        return Centre();
    }
    Rgba Read(MemoryProbe what, float tap = 0.0f) {
        // Another look at the same frame: the memory passes see the same clock
        // and picture again, which captures and wipes nothing.
        probe_->Set("Probe", static_cast<float>(what));
        probe_->Set("Tap", tap);
        probe_->SetStep(0.0);
        EXPECT_TRUE(probe_->Frame(testsupport::SolidImage(width_, height_, last_ / 255.0f, 0.0f, 0.0f, 1.0f)));
        probe_->SetStep(step_);
        return Centre();
    }
    Rgba Centre() { return probe_->Read().At(width_ / 2, height_ / 2); }
    void Step(double seconds) {
        step_ = seconds;
        probe_->SetStep(seconds);
    }
    int TapLevel(int tap) { return static_cast<int>(std::lround(Read(kEchoTap, static_cast<float>(tap))[0] * 255.0f)); }

    int width_ = 0, height_ = 0, last_ = 0;
    double step_ = 1.0 / 60.0;
};

TEST_F(EffectMemory, EchoSizeOnAFullHdViewport) {
    Open("echoes=4", 1920, 1080);
    const Rgba count = FrameAndRead(0, kEchoCount);
    EXPECT_EQ(count[0], 4.0f);
    EXPECT_EQ(count[1], 960.0f);
    EXPECT_EQ(count[2], 540.0f);
}

TEST_F(EffectMemory, EchoesCaptureOncePerIntervalNewestFirst) {
    Open("echoes=4", 64, 36);
    std::vector<int> captures;  // frames whose picture became echo 0
    float previousAge = -1.0f;
    for (int f = 0; f < 31; ++f) {
        const Rgba age = FrameAndRead(f, kEchoAge);
        if (f == 0) EXPECT_EQ(age, (Rgba{0.0f, 0.0f, 0.0f, 0.0f})) << "the first frame fills the whole ring";
        if (age[0] == 0.0f) {
            captures.push_back(f);
        } else {
            EXPECT_NEAR(age[0] - previousAge, 1.0f / 60.0f, 1e-4f) << "frame " << f;
        }
        previousAge = age[0];
    }
    ASSERT_GE(captures.size(), 5u);
    for (size_t i = 1; i < captures.size(); ++i) {
        const int gap = captures[i] - captures[i - 1];
        EXPECT_TRUE(gap == 6 || gap == 7) << "gap " << gap << " before frame " << captures[i];
    }
    last_ = 30;
    const Rgba age = Read(kEchoAge);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(age[i + 1] - age[i], 0.1f, 1.0f / 60.0f + 1e-4f) << "echo " << i;
    // Newest first: the last four captures.
    for (int tap = 0; tap < 4; ++tap)
        EXPECT_EQ(TapLevel(tap), captures[captures.size() - 1 - tap]) << "tap " << tap;
}

TEST_F(EffectMemory, ClockJumpsRefillTheRingAndAStandingClockCapturesNothing) {
    Open("echoes=4", 64, 36);
    int level = 0;
    for (; level < 20; ++level) FrameAndRead(level, kEchoAge);
    const struct {
        double step;
        bool refills;
        const char* what;
    } cases[] = {
        {2.0, true, "a pause over 1.5 s"},
        {-0.5, true, "the clock going back"},
        {1.4, false, "a pause under 1.5 s captures one frame"},
        {0.0, false, "a standing clock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Step(c.step);
        const int before[2] = {TapLevel(0), TapLevel(1)};
        last_ = ++level;
        const Rgba age = FrameAndRead(level, kEchoAge);
        if (c.refills) {
            EXPECT_EQ(age, (Rgba{0.0f, 0.0f, 0.0f, 0.0f}));
            for (int tap = 0; tap < 4; ++tap) EXPECT_EQ(TapLevel(tap), level) << "tap " << tap;
        } else if (c.step > 0.0) {
            EXPECT_EQ(TapLevel(0), level);
            EXPECT_EQ(TapLevel(1), before[0]);
        } else {
            EXPECT_EQ(TapLevel(0), before[0]);
            EXPECT_EQ(TapLevel(1), before[1]);
        }
        Step(1.0 / 60.0);
    }
}

TEST_F(EffectMemory, TwoEchoesRepeatTheOldestInTheLastSamplers) {
    Open("echoes=2", 64, 36);
    FrameAndRead(0, kEchoAge);  // fills both
    int newest = 1;
    while (FrameAndRead(newest, kEchoAge)[0] != 0.0f && newest < 10) ++newest;
    last_ = newest;
    EXPECT_EQ(Read(kEchoCount)[0], 2.0f);
    EXPECT_EQ(TapLevel(0), newest);
    for (int tap = 1; tap < 4; ++tap) EXPECT_EQ(TapLevel(tap), 0) << "tap " << tap;
    const Rgba age = Read(kEchoAge);
    EXPECT_EQ(age[0], 0.0f);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(age[i], newest / 60.0f, 1e-4f) << "echo " << i;
}

TEST_F(EffectMemory, TheDelayParameterSetsTheIntervalFromTwentyMilliseconds) {
    const struct {
        float delay;
        int gap;  // frames between captures at 15 ms a frame
    } cases[] = {{0.0f, 2}, {0.05f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        Open("echoes=4 delay", 64, 36);
        probe_->Set("Delay", c.delay);
        Step(0.015);
        std::vector<int> captures;
        for (int f = 0; f < 12; ++f)
            if (FrameAndRead(f, kEchoAge)[0] == 0.0f) captures.push_back(f);
        for (size_t i = 1; i < captures.size(); ++i) EXPECT_EQ(captures[i] - captures[i - 1], c.gap);
        EXPECT_GE(captures.size(), 3u);
        CloseProbe();
    }
}

// The half-float textures of the current context, as "w x h" each.
std::multiset<std::string> HalfFloatTextureSizes() {
    std::multiset<std::string> sizes;
    for (uint32_t name : testsupport::GLObjects::Snapshot().textures) {
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w = 0, h = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        if (format == GL_RGBA16F) sizes.insert(std::to_string(w) + " x " + std::to_string(h));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return sizes;
}

// At a render scale below full the main pass draws into an 8-bit target, so
// there the pre-pass target itself tells its size.
TEST_F(EffectMemory, PreSizeFollowsTheRenderSize) {
    const struct {
        int width, height;
        float renderScale;  // option index
        int preW, preH, renderW, renderH;
    } cases[] = {
        {1920, 1080, 1.0f, 1280, 720, 1920, 1080},  // "Full"
        {1280, 600, 1.0f, 1280, 600, 1280, 600},
        {800, 450, 2.0f, 600, 338, 600, 338},  // "75%"; the field grid is 480 x 270
        {800, 450, 3.0f, 400, 225, 400, 225},  // "50%"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " option " << c.renderScale);
        Open("pre", c.width, c.height);
        probe_->Set("Render_Scale", c.renderScale);
        const Rgba pre = FrameAndRead(0, kPre);
        const std::multiset<std::string> sizes = HalfFloatTextureSizes();
        EXPECT_EQ(sizes.count(std::to_string(c.preW) + " x " + std::to_string(c.preH)), 1u);
        if (c.preW != c.width)
            EXPECT_EQ(sizes.count(std::to_string(c.width) + " x " + std::to_string(c.height)), 0u) << "the viewport's";
        if (c.renderScale == 1.0f) {
            const float preW = float(c.preW), preH = float(c.preH);
            EXPECT_EQ(pre, (Rgba{preW, preH, float(c.renderW), float(c.renderH)}));
            EXPECT_EQ(Read(kPreSize), (Rgba{preW, preH, preW, preH}));
        }
        CloseProbe();
    }
}

TEST_F(EffectMemory, PreRangeIsClampedAndAFixedSizeKeepsFullFloats) {
    const struct {
        const char* config;
        float precise;  // 1 + 1/4096 as stored
        float maxValue;
    } cases[] = {
        {"pre", 1.0f, 64992.0f},                     // half float: 65000 rounds to 64992
        {"pre=64x36", 1.0f + 1.0f / 4096.0f, 65000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        Open(c.config, 640, 360);
        probe_->Set("PreMode", 1.0f);
        EXPECT_EQ(FrameAndRead(0, kPre), (Rgba{c.maxValue, -c.maxValue, c.precise, 0.5f}));
        CloseProbe();
    }
    Open("pre=64x36", 640, 360);
    EXPECT_EQ(FrameAndRead(0, kPreSize), (Rgba{64.0f, 36.0f, 64.0f, 36.0f}));

    // Read where the effect asks: a pre-pass of its own position, read back
    // near the corners and at the centre, within a texel of the 64 x 36 pass.
    probe_->Set("PreMode", 2.0f);
    FrameAndRead(0, kPre);
    const auto picture = probe_->Read();
    for (const auto& xy : {std::pair<int, int>{8, 6}, {632, 354}, {320, 180}, {600, 20}}) {
        const Rgba at = picture.At(xy.first, xy.second);
        EXPECT_NEAR(at[0], (xy.first + 0.5f) / 640.0f, 1.0f / 64.0f) << xy.first << ", " << xy.second;
        EXPECT_NEAR(at[1], (xy.second + 0.5f) / 360.0f, 1.0f / 36.0f) << xy.first << ", " << xy.second;
    }
}

TEST_F(EffectMemory, StateIteratesAndFollowsTheClock) {
    Open("pre state=3", 64, 36);
    // r: iteration, g: stateDt, b: draws since the last wipe, a: pre width.
    EXPECT_EQ(FrameAndRead(0, kStateInfo), (Rgba{64.0f, 36.0f, 1.0f / 60.0f, 1.0f}));
    Rgba s = Read(kState);
    EXPECT_EQ(s[0], 2.0f) << "the main pass sees the third iteration";
    EXPECT_EQ(s[2], 6.0f) << "three draws a frame, two frames";
    EXPECT_EQ(s[3], 64.0f) << "the state pass reads the pre-pass";
    float draws = 6.0f;
    const struct {
        double step;
        float dt;
        bool wipes;
    } cases[] = {
        {1.0 / 30.0, 1.0f / 30.0f, false}, {0.0, 1.0f / 240.0f, false}, {0.5, 1.0f / 15.0f, false},
        {1.5, 1.0f / 60.0f, true},         {-0.25, 1.0f / 60.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Step(c.step);
        EXPECT_FLOAT_EQ(FrameAndRead(1, kStateInfo)[2], c.dt);
        draws = c.wipes ? 3.0f : draws + 3.0f;
        EXPECT_EQ(Read(kState)[2], draws + 3.0f);
        draws += 3.0f;
    }

    // Values stay within [0, 65000] (65000 is 64992 in half floats).
    probe_->Set("StateMode", 1.0f);
    s = FrameAndRead(1, kState);
    EXPECT_EQ(s, (Rgba{0.0f, 64992.0f, 0.5f, 1.0f}));
}

// A memory target that cannot be made skips its pass and leaves its samplers
// unbound for that frame; the next frame makes it and runs.
TEST_F(EffectMemory, ATargetThatCannotBeMadeSkipsItsPassForOneFrame) {
    const float red = 200.0f / 255.0f;
    const struct {
        const char* config;
        int width, height, skip;  // the allocation that fails
        MemoryProbe what;
        Rgba recovered;
    } cases[] = {
        {"echoes=4", 32, 18, 0, kEchoTap, {red, 0.0f, 0.0f, 1.0f}},
        {"echoes=4", 32, 18, 2, kEchoTap, {red, 0.0f, 0.0f, 1.0f}},  // the third of the ring
        {"pre", 64, 36, 0, kPre, {64.0f, 36.0f, 64.0f, 36.0f}},
        {"state=1", 64, 36, 0, kState, {0.0f, 1.0f / 60.0f, 1.0f, 0.0f}},
        {"state=1", 64, 36, 1, kState, {0.0f, 1.0f / 60.0f, 1.0f, 0.0f}},  // the pair's second side
    };
    const host::Image picture = testsupport::SolidImage(64, 36, red, 0.0f, 0.0f, 1.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.config << ", allocation " << c.skip);
        Open(c.config, 64, 36);
        probe_->Set("Probe", static_cast<float>(c.what));
        ASSERT_TRUE(probe_->session().SetInputPicture(picture));  // the host's texture is not the one to fail
        {
            testsupport::ScopedFailingTextureSize failing(c.width, c.height, c.skip, 1);
            ASSERT_TRUE(probe_->Frame(picture));
            // An unbound sampler reads the incomplete default texture: (0, 0, 0, 1).
            EXPECT_EQ(Centre(), (Rgba{0.0f, 0.0f, 0.0f, 1.0f}));
            EXPECT_EQ(failing.failed(), 1);
        }
        ASSERT_TRUE(probe_->Frame(picture));
        const Rgba next = Centre();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(next[i], c.recovered[i], 1e-5f) << "channel " << i;
        CloseProbe();
    }
}

// The shipped effect asks for no memory: beyond the host's framebuffer it
// makes only the field grid's twenty-two (mask 4, motion 2, physics 4,
// inertia 3: the low-passed shift in long rows, its slope limited along rows
// and the shift, signal taps 1,
// Studio 3D's light and slope 2, and for each side one over the mask's
// horizontal blurs and the motion field, one over both physics pairs and one
// over both with the studio's two).
TEST(LedFrameMemory, MakesNoMemoryTarget) {
    std::string error;
    auto probe = testsupport::ProbeSession::Open(ZYLI_PLUGIN_PATH, 320, 180, &error);
    ASSERT_TRUE(probe) << error;
    const auto before = testsupport::GLObjects::Snapshot();
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(probe->Frame(testsupport::SolidImage(320, 180, 0.5f, 0.2f, 0.1f, 1.0f)));
    EXPECT_EQ(testsupport::GLObjects::Snapshot().framebuffers.size(), before.framebuffers.size() + 22)
        << testsupport::GLObjects::Snapshot().Beyond(before);
    probe->session().Close();
    EXPECT_TRUE(probe->TakeProblems().empty());
}

}  // namespace
