// A test that drives one probe session: it opens the session, and at the end
// closes it and expects no GL error or contract problem from any call.
#pragma once

#include "tests/support/probe_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class ProbeTest : public ::testing::Test {
protected:
    void OpenProbe(const char* pluginPath, int width, int height) {
        std::string error;
        probe_ = ProbeSession::Open(pluginPath, width, height, &error);
        ASSERT_TRUE(probe_) << error;
    }

    void CloseProbe() {
        if (!probe_) return;
        probe_->session().Close();
        const std::vector<std::string> problems = probe_->TakeProblems();
        EXPECT_TRUE(problems.empty()) << JoinLines(problems);
        probe_.reset();
    }

    void TearDown() override { CloseProbe(); }

    std::unique_ptr<ProbeSession> probe_;
};

}  // namespace testsupport
