// One plug-in per library: a library into which two effects' registrations
// were linked answers no plug-in and says why, rather than being whichever
// registered last.
#include "host/plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(Registration, ASecondOneInALibraryLeavesNoPluginAndSaysWhy) {
    testing::internal::CaptureStdout();
    std::string error;
    std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(ZYLI_TWO_REGISTRATIONS_PATH, &error);
    const std::string log = testing::internal::GetCapturedStdout();
    // Which one comes second is the order of static initialisation: either.
    EXPECT_TRUE(log.find("a second plug-in registers in this library (ZIPO \"Zyli Posterize\" after ZPRF)") !=
                    std::string::npos ||
                log.find("a second plug-in registers in this library (ZPRF \"Probe Fields\" after ZIPO)") !=
                    std::string::npos)
        << log;
    ASSERT_TRUE(plugin) << error;
    EXPECT_EQ(plugin->Info(), nullptr);
    EXPECT_EQ(plugin->ExtendedInfo(), nullptr);
    EXPECT_FALSE(plugin->Initialise());
    EXPECT_EQ(plugin->ParameterCount(), ffgl::kFail);
}

}  // namespace
