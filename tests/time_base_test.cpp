// The effect's frame clock as shaders see it: `time`, `deltaTime` and `frame`,
// from the wall clock by default or from the host's transport when
// FX_DEMO_CLOCK exists. The variable is read once per process, and every test
// here runs in a process of its own. Then the bars elapsed that the host's
// bar phase counts up to.
#include "host/session.h"
#include "tests/support/probe_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

struct Clock {
    float time, deltaTime, frame;
};

class TimeBaseTest : public ::testing::Test {
protected:
    void Open() {
        host::SessionOptions options;
        options.pluginPath = ZYLI_PROBE_PLUGIN_PATH;
        options.width = 32;
        options.height = 18;
        options.format = host::PixelFormat::kRGBA32F;
        std::string error;
        session_ = host::Session::Create(options, &error);
        ASSERT_TRUE(session_) << error;
        ASSERT_TRUE(session_->SetInputPicture(testsupport::SolidImage(32, 18, 0.5f, 0.5f, 0.5f, 1.0f)));
    }

    Clock Frame(double hostTime) {
        EXPECT_TRUE(session_->RenderFrame(hostTime, {{0, float(testsupport::Probe::kClock)}}));
        const std::vector<float> pixels = session_->ReadOutputFloat();
        return {pixels[0], pixels[1], pixels[2]};
    }

    void TearDown() override {
        if (!session_) return;
        const std::vector<std::string> problems = session_->TakeProblems();
        EXPECT_TRUE(problems.empty()) << testsupport::JoinLines(problems);
    }

    std::unique_ptr<host::Session> session_;
};

TEST_F(TimeBaseTest, HostClockWrapsEvery4096SecondsAndClampsItsStep) {
#if defined(_WIN32)
    setenv("FX_DEMO_CLOCK", "1", 1);  // the C runtime removes a variable set to nothing
#else
    setenv("FX_DEMO_CLOCK", "", 1);  // set, even when empty
#endif
    Open();
    struct Step {
        double hostTime;
        float time, deltaTime, frame;
    } steps[] = {
        {4096.0 + 4.5, 4.5f, 0.25f, 1},  // first frame: a step of 4.5 s is at most a quarter second
        {4096.0 + 4.6, 4.6f, 0.1f, 2},
        {4095.9, 4095.9f, 0.25f, 3},     // forward across the wrap point in host time
        {4096.0 + 0.1, 0.1f, 0.0f, 4},   // the wrap: a negative step gives 0
        {1.1, 1.1f, 0.25f, 5},           // a one-second step: 0.25
        {0.5, 0.5f, 0.0f, 6},            // the host rewinds: 0
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("host time " + std::to_string(s.hostTime));
        const Clock c = Frame(s.hostTime);
        EXPECT_NEAR(c.time, s.time, 1e-3f);
        EXPECT_NEAR(c.deltaTime, s.deltaTime, 1e-3f);
        EXPECT_EQ(c.frame, s.frame);
    }
}

TEST_F(TimeBaseTest, WallClockIgnoresTheHostTime) {
    unsetenv("FX_DEMO_CLOCK");
    // Seconds since the instance was made: never more than this test has
    // waited for, however slow the machine (a few milliseconds for rounding).
    const auto opened = std::chrono::steady_clock::now();
    const auto waited = [&] { return std::chrono::duration<float>(std::chrono::steady_clock::now() - opened).count(); };
    Open();
    const Clock first = Frame(1000.0);
    EXPECT_EQ(first.frame, 1.0f);
    EXPECT_GE(first.time, 0.0f);
    EXPECT_LE(first.time, waited() + 0.005f) << "seconds since the instance was made, not the host's 1000";
    const Clock second = Frame(5.0);
    EXPECT_EQ(second.frame, 2.0f);
    EXPECT_GE(second.time, first.time);
    EXPECT_LE(second.time, waited() + 0.005f) << "not the host's 5";
    EXPECT_NEAR(second.deltaTime, second.time - first.time, 1e-4f);
}

TEST_F(TimeBaseTest, BarsCountWhereThePhaseWrapsNotWhereItStepsBackALittle) {
    Open();
    // Phase sent, bars elapsed seen: a drop of more than half a bar is a new
    // bar; host jitter a little backwards (or to just below half) is not.
    const struct {
        float phase, bars;
    } frames[] = {{0.1f, 0.1f},  {0.5f, 0.5f},  {0.9f, 0.9f},  {0.05f, 1.05f}, {0.45f, 1.45f},
                  {0.4f, 1.4f},  {0.95f, 1.95f}, {0.5f, 1.5f}, {0.96f, 1.96f}, {0.2f, 2.2f}};
    double time = 1.0;
    for (const auto& f : frames) {
        host::FrameSettings settings;
        settings.time = time += 1.0 / 60.0;
        settings.barPhase = f.phase;
        const host::ParameterValue beat{0, float(testsupport::Probe::kBeat)};
        settings.parameters = &beat;
        settings.parameterCount = 1;
        ASSERT_TRUE(session_->RenderFrame(settings));
        const std::vector<float> pixels = session_->ReadOutputFloat();
        EXPECT_NEAR(pixels[1], f.phase, 1e-6f);
        EXPECT_NEAR(pixels[2] * 4.0f, f.bars, 1e-5f) << "phase " << f.phase;
    }
}

}  // namespace
