// Hosting a plug-in that answers as many third-party ones do
// (tests/fixtures/foreign_plugin.cpp): dirty upper bytes in every number, log
// lines during codes 34 and 18, display names only for an instance, and a
// parameter event when a display name changes.
#if defined(ZYLI_FOREIGN_EFFECT_PATH)

#include "host/parameter_names.h"
#include "host/plugin_log.h"
#include "host/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum : uint32_t { kLevel, kShape, kCaption, kFlash };

class ForeignPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::TakePluginLog();
        host::SessionOptions options;
        options.pluginPath = ZYLI_FOREIGN_EFFECT_PATH;
        std::string error;
        session_ = host::Session::Create(options, &error);
        ASSERT_TRUE(session_) << error;
    }
    void TearDown() override {
        if (session_) EXPECT_EQ(session_->TakeProblems(), std::vector<std::string>{});
    }
    host::Plugin& plugin() { return session_->plugin(); }
    std::unique_ptr<host::Session> session_;
};

// Every answer below carries garbage above its low word.
TEST_F(ForeignPluginTest, NumbersAreReadFromTheLowWord) {
    EXPECT_NE(host::ResultBits(plugin().Call(ffgl::kGetNumParameters, 0u)) >> 32, 0u) << "the fixture lost its dirt";
    EXPECT_EQ(plugin().ParameterCount(), 4u);
    EXPECT_EQ(plugin().ParameterType(kShape), uint32_t(ffgl::kTypeOption));
    EXPECT_EQ(plugin().ElementCount(kShape), 3u);
    EXPECT_EQ(plugin().ElementCount(kLevel), 1u);
    EXPECT_EQ(plugin().ElementValue(kShape, 2), std::optional<float>(2.0f));
    EXPECT_EQ(plugin().ParameterDefault(kLevel), std::optional<float>(0.5f));
    EXPECT_EQ(plugin().Capability(ffgl::kCapMaxInputs), 1u);
    EXPECT_TRUE(plugin().SetParameter(session_->instance(), kLevel, 0.25f));
    EXPECT_EQ(plugin().GetParameter(session_->instance(), kLevel), std::optional<float>(0.25f));
    EXPECT_TRUE(plugin().SetTime(session_->instance(), 1.0));
    EXPECT_FALSE(plugin().SetParameter(session_->instance(), 9, 0.25f));
    EXPECT_FALSE(plugin().ParameterDisplayName(kLevel).has_value()) << "no display name without an instance";
}

TEST_F(ForeignPluginTest, LinesLoggedWhileInitialisingAndInstantiatingReachTheHost) {
    // SetUp made the session: initialise (34), then instantiate (18).
    EXPECT_EQ(host::TakePluginLog(), (std::vector<std::string>{"foreign: initialising", "foreign: instance ready"}));
}

TEST_F(ForeignPluginTest, DisplayNamesComeFromTheInstanceAndFollowEvents) {
    host::ParameterNames names;
    ASSERT_TRUE(names.Read(plugin(), session_->instance()));
    ASSERT_EQ(names.size(), 4u);
    const std::vector<std::string> shown = {names.shown(0), names.shown(1), names.shown(2), names.shown(3)};
    EXPECT_EQ(shown, (std::vector<std::string>{"Brightness", "Shape", "Caption Text", "Flash!"}));
    EXPECT_EQ(names.Refresh(plugin(), session_->instance()), 0);

    // Changing the shape renames Level and raises an event for it.
    ASSERT_TRUE(plugin().SetParameter(session_->instance(), kShape, 1.0f));
    EXPECT_EQ(names.Refresh(plugin(), session_->instance()), 1);
    EXPECT_EQ(names.shown(kLevel), "Square brightness");
    EXPECT_EQ(names.Refresh(plugin(), session_->instance()), 0) << "the event was collected";

    ASSERT_TRUE(plugin().SetParameter(session_->instance(), kShape, 0.0f));
    ASSERT_TRUE(session_->SetInputPicture(host::Image(8, 4)));
    ASSERT_TRUE(session_->RenderFrame(0.0));
    EXPECT_EQ(names.Refresh(plugin(), session_->instance()), 1);
    EXPECT_EQ(names.shown(kLevel), "Brightness");
}

}  // namespace

#endif
