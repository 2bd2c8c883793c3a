// Several instances in one GL context: they share every program, outlive each
// other cleanly, and the last one leaves no GL object of the plug-in behind.
#include "host/gl_api.h"
#include "host/session.h"
#include "tests/support/gl_objects.h"
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <vector>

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

// Programs are shared only within one GL context: an instance in a second
// context (not sharing objects with the first) links its own, and dropping it
// leaves the first context's instance rendering as before.
TEST(Instances, ASecondContextLinksItsOwnPrograms) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    host::SessionOptions options;
    options.pluginPath = ZYLI_PLUGIN_PATH;
    options.width = 64;
    options.height = 36;
    std::string error;
    auto session = host::Session::Create(options, &error);
    ASSERT_TRUE(session) << error;
    ASSERT_TRUE(session->SetInputPicture(testsupport::RampPicture(64, 36)));
    ASSERT_TRUE(session->RenderFrame(1.0));
    const host::Image before = session->ReadOutput();

    {
        auto other = host::GLContext::Create(&error);  // current from here on
        ASSERT_TRUE(other) << error;
        ASSERT_TRUE(GLObjects::Snapshot().programs.empty());
        // Program names here that coincide with the first context's: only
        // the context tells the two apart.
        std::vector<GLuint> strangers;
        for (int i = 0; i < 300; ++i) strangers.push_back(glCreateProgram());
        const GLObjects withStrangers = GLObjects::Snapshot();
        host::HostFramebuffer framebuffer;
        host::InputTexture input;
        ASSERT_TRUE(framebuffer.Create(64, 36, host::PixelFormat::kRGBA8));
        ASSERT_TRUE(input.Upload(testsupport::RampPicture(64, 36)));
        framebuffer.Bind();
        host::Plugin& plugin = session->plugin();
        host::Instance there = plugin.Instantiate({0, 0, 64, 36});
        ASSERT_NE(there, nullptr);
        EXPECT_NE(GLObjects::Snapshot().programs, withStrangers.programs) << "no program linked in the second context";

        // The same frame as in the first context, drawn with this context's own programs.
        ffgl::TextureStruct* inputs[1] = {input.recordPointer()};
        ASSERT_TRUE(plugin.SetTime(there, 1.0));
        ASSERT_TRUE(plugin.ProcessFrame(there, {1, inputs, framebuffer.id()}));
        EXPECT_EQ(framebuffer.ReadRGBA8().rgba, before.rgba);
        EXPECT_TRUE(plugin.Deinstantiate(there));
        EXPECT_EQ(GLObjects::Snapshot().programs, withStrangers.programs)
            << "the second context's programs outlived its instance";
        for (GLuint p : strangers) glDeleteProgram(p);
        host::GLContext::ReleaseCurrent();
    }

    ASSERT_TRUE(session->context().MakeCurrent());
    ASSERT_TRUE(session->RenderFrame(1.0));
    EXPECT_EQ(session->ReadOutput().rgba, before.rgba);
    EXPECT_TRUE(session->TakeProblems().empty());
}

}  // namespace
