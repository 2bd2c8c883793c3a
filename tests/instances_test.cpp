// Several instances in one GL context: they share every program, outlive each
// other cleanly, and the last one leaves no GL object of the plug-in behind.
#include "host/gl_api.h"
#include "host/session.h"
#include "tests/support/gl_objects.h"
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

namespace {

using testsupport::GLObjects;

TEST(Instances, ShareProgramsAndLeaveNothingBehind) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    host::SessionOptions options;
    options.pluginPath = ZYLI_PLUGIN_PATH;
    options.width = 128;
    options.height = 72;
    std::string error;
    auto session = host::Session::Create(options, &error);
    ASSERT_TRUE(session) << error;
    ASSERT_TRUE(session->SetInputPicture(testsupport::RampPicture(64, 36)));

    // The session made the first instance already; before its first frame it
    // holds programs and its quad, and the host its own texture and framebuffer.
    host::Instance first = session->instance();
    const GLObjects beforeFrames = GLObjects::Snapshot();
    ASSERT_TRUE(session->RenderFrame(1.0, {{21, 3.0f}}, first));  // "50%": a pooled target too
    const GLObjects withFirst = GLObjects::Snapshot();
    ASSERT_FALSE(withFirst.programs.empty());

    host::Instance second = session->AddInstance();
    ASSERT_NE(second, nullptr);
    const GLObjects withBoth = GLObjects::Snapshot();
    EXPECT_EQ(withBoth.programs, withFirst.programs) << "the second instantiation linked a program";

    ASSERT_TRUE(session->RenderFrame(1.0, {{21, 3.0f}}, second));
    const host::Image secondAlone = session->ReadOutput();
    // Same render size in the same context: the second instance makes its own
    // field grid but takes the first one's render-scale target from the pool.
    const size_t firstMade = withFirst.framebuffers.size() - beforeFrames.framebuffers.size();
    const size_t secondMade = GLObjects::Snapshot().framebuffers.size() - withBoth.framebuffers.size();
    EXPECT_EQ(secondMade + 1, firstMade);
    EXPECT_EQ(GLObjects::Snapshot().programs, withFirst.programs);

    ASSERT_TRUE(session->RemoveInstance(first));
    ASSERT_TRUE(session->RenderFrame(1.0, {{21, 3.0f}}, second));
    EXPECT_EQ(session->ReadOutput().rgba, secondAlone.rgba) << "the survivor renders as before";

    ASSERT_TRUE(session->RemoveInstance(second));
    const GLObjects afterAll = GLObjects::Snapshot();
    EXPECT_TRUE(afterAll.programs.empty()) << afterAll.Beyond(GLObjects{});
    EXPECT_TRUE(afterAll.buffers.empty()) << afterAll.Beyond(GLObjects{});
    EXPECT_TRUE(afterAll.vertexArrays.empty()) << afterAll.Beyond(GLObjects{});
    EXPECT_EQ(afterAll.Beyond(beforeFrames), "") << "left alive after the last instance";
    EXPECT_TRUE(session->TakeProblems().empty());
}

}  // namespace
