// The harness itself on each system (EGL on Linux, WGL under Windows/Wine):
// every check of the other tests rests on a 4.1 core debug context whose
// errors reach the recorder, and on an export reader that refuses what is no
// library instead of listing nothing; the contract checker, which meets
// each kind of leftover state once in a small fixture of its own; the host
// texture, whose padding the effect tests rely on to show a leak; and the
// owners of the harness's GL names, which a long zyli-render run makes anew.
#include "host/gl_api.h"
#include "host/gl_context.h"
#include "host/gl_contract.h"
#include "host/gl_debug_recorder.h"
#include "host/gl_texture.h"
#include "host/host_framebuffer.h"
#include "host/image.h"
#include "host/library_exports.h"
#include "host/pixel_read_ring.h"
#include "host/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(HarnessContext, IsACoreDebugContextWhoseErrorsAreSeen) {
    std::string error;
    auto context = host::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;

    GLint major = 0, minor = 0, flags = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 41) << context->Renderer();
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0) << context->Renderer();
    EXPECT_NE(flags & GL_CONTEXT_FLAG_DEBUG_BIT, 0) << context->Renderer();

    // One bad call: the debug callback reports it as it happens and
    // glGetError still holds it afterwards.
    host::DebugRecorder recorder;
    glBindBuffer(0x1234u, 0);  // no such buffer target
    recorder.PollErrors();
    const std::vector<std::string> errors = recorder.TakeErrors();
    bool called = false;
    for (const host::DebugMessage& m : recorder.messages()) called = called || m.type == GL_DEBUG_TYPE_ERROR;
    bool polled = false;
    for (const std::string& e : errors) polled = polled || e == "glGetError: GL_INVALID_ENUM";
    EXPECT_TRUE(called) << "no debug message for GL_INVALID_ENUM";
    EXPECT_TRUE(polled) << "glGetError did not keep GL_INVALID_ENUM";
}

// A host framebuffer the driver cannot make ends the session before the
// plug-in is asked for anything, with the reason.
TEST(HarnessSession, AFramebufferTheDriverCannotMakeIsRefused) {
    for (const auto& size : {std::pair<int, int>{0, 36}, {64, 0}}) {
        host::SessionOptions options;
        options.pluginPath = ZYLI_PLUGIN_PATH;
        options.width = size.first;
        options.height = size.second;
        std::string error;
        EXPECT_EQ(host::Session::Create(options, &error), nullptr) << size.first << "x" << size.second;
        EXPECT_EQ(error, "the host framebuffer is incomplete");
    }
}

TEST(HarnessContract, EachLeftoverIsOneViolationUntilRestored) {
    std::string error;
    auto context = host::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);

    const std::string last = std::to_string(units - 1);
    const std::string first = std::to_string(textures[0]), second = std::to_string(textures[1]);
    struct Case {
        std::function<void()> leave;
        std::string expected;
    } cases[] = {
        {[&] { glBindTexture(GL_TEXTURE_2D, textures[0]); }, "2D texture " + first + " left bound on unit 0"},
        {[&] {
             glActiveTexture(GL_TEXTURE0 + GLenum(units - 1));
             glBindTexture(GL_TEXTURE_3D, textures[1]);
             glActiveTexture(GL_TEXTURE0);
         },
         "3D texture " + second + " left bound on unit " + last},
        {[] { glActiveTexture(GL_TEXTURE2); }, "active texture unit 2 (want 0)"},
        {[] { glEnable(GL_BLEND); }, "blending left on"},
        {[] { glEnable(GL_SCISSOR_TEST); }, "scissor test left on"},
        {[] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, "blend source rgb is"},
        {[] { glViewport(0, 0, 7, 5); }, "viewport 0,0 7x5 (host had"},
        {[&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer); }, "draw framebuffer " + std::to_string(framebuffer)},
    };
    host::ContractChecker checker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        checker.RememberHostState();
        c.leave();
        std::vector<std::string> violations;
        const int found = checker.Check("call", &violations);
        // A changed blend function differs in both source factors.
        EXPECT_GE(found, 1);
        ASSERT_FALSE(violations.empty());
        EXPECT_EQ(violations.front().rfind("call: " + c.expected, 0), 0u) << violations.front();
        checker.Restore();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "restoring makes no error of its own";
        violations.clear();
        EXPECT_EQ(checker.Check("after restore", &violations), 0) << violations.front();
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(2, textures);
}

TEST(HarnessTexture, PaddingIsFilledWhicheverWayTheTextureIsPadded) {
    std::string error;
    auto context = host::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    host::Image picture(3, 2);
    for (uint8_t& byte : picture.rgba) byte = 200;
    const uint8_t magenta[4] = {255, 0, 255, 255}, green[4] = {0, 255, 0, 255};
    const struct {
        uint32_t width, height;
        const uint8_t* padding;
    } uploads[] = {{5, 2, magenta}, {3, 4, magenta}, {5, 4, magenta}, {5, 4, green}, {3, 4, green}};
    host::InputTexture texture;
    for (const auto& u : uploads) {
        SCOPED_TRACE(std::to_string(u.width) + " x " + std::to_string(u.height) + (u.padding == green ? " green" : ""));
        ASSERT_TRUE(texture.Upload(picture, u.width, u.height, u.padding));
        std::vector<uint8_t> texels(size_t(u.width) * u.height * 4);
        glBindTexture(GL_TEXTURE_2D, texture.id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        int wrong = 0;
        for (uint32_t y = 0; y < u.height; ++y)
            for (uint32_t x = 0; x < u.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const bool inside = x < 3 && y < 2;
                    wrong += texels[(y * u.width + x) * 4 + c] != (inside ? 200 : u.padding[c]);
                }
        EXPECT_EQ(wrong, 0);
    }
}

// Each kind of name the harness owns ends with its owner, is handed over by
// a move (the source left empty) and is ended by a move-assignment over it.
// Framebuffer and buffer names are objects only once bound: bind each.
template <typename Owner>
void ExpectOwnsItsName(const char* kind, Owner (*make)(), GLboolean (*exists)(GLuint), void (*bind)(GLuint)) {
    SCOPED_TRACE(kind);
    GLuint first = 0, second = 0;
    {
        Owner a = make();
        first = a.id();
        ASSERT_NE(first, 0u);
        bind(first);
        Owner b = std::move(a);
        EXPECT_EQ(a.id(), 0u);
        EXPECT_FALSE(a);
        EXPECT_EQ(b.id(), first);
        Owner c = make();
        second = c.id();
        bind(second);
        b = std::move(c);
        EXPECT_FALSE(exists(first)) << "the name a move-assignment replaced";
        EXPECT_TRUE(exists(second));
        b = std::move(b);  // onto itself: kept
        EXPECT_TRUE(exists(second));
    }
    EXPECT_FALSE(exists(second)) << "the name its last owner held";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(HarnessNames, EachOwnerDeletesItsNameOnceAndHandsItOverOnAMove) {
    std::string error;
    auto context = host::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    ExpectOwnsItsName<host::Texture>(
        "texture", [] { return host::Texture::Create2D(4, 4, GL_RGBA8); }, [](GLuint n) { return glIsTexture(n); },
        [](GLuint) {});
    ExpectOwnsItsName<host::Framebuffer>(
        "framebuffer", [] { return host::Framebuffer::Create(); }, [](GLuint n) { return glIsFramebuffer(n); },
        [](GLuint n) {
            glBindFramebuffer(GL_FRAMEBUFFER, n);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        });
    ExpectOwnsItsName<host::Buffer>(
        "buffer", [] { return host::Buffer::Create(); }, [](GLuint n) { return glIsBuffer(n); },
        [](GLuint n) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, n);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        });
}

TEST(HarnessExports, FilesThatAreNoLibraryAreRefused) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    struct Case {
        const char* name;
        std::string contents;  // empty: the file is not created
    } cases[] = {
        {"zyli_missing.bin", ""},
        {"zyli_text.bin", "plugMain SetLogCallback, but only as text\n"},
        {"zyli_short.bin", "MZ"},                     // a PE start with nothing after it
        {"zyli_elf_head.bin", std::string("\x7f" "ELF\x02\x01", 6)},  // an ELF start with nothing after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / c.name;
        std::filesystem::remove(path);
        if (!c.contents.empty()) std::ofstream(path, std::ios::binary) << c.contents;
        std::vector<std::string> names = {"left over"};
        std::string error;
        EXPECT_FALSE(host::ListExportedSymbols(path.string(), &names, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(names.empty());
        std::filesystem::remove(path);
    }
}

}  // namespace
