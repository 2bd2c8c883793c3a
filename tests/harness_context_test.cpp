// The harness itself on each system (EGL on Linux, WGL under Windows/Wine):
// every check of the other tests rests on a 4.1 core debug context whose
// errors reach the recorder, and on an export reader that refuses what is no
// library instead of listing nothing.
#include "host/gl_api.h"
#include "host/gl_context.h"
#include "host/gl_debug_recorder.h"
#include "host/library_exports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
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
