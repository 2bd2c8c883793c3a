// A GLSL program owned by one object and shared, through the program cache,
// with every other object that compiled the same sources in the same context.
#pragma once

#include "platform/gl.h"

#include <string>
#include <utility>
#include <vector>

namespace zyl {
struct ProgramCacheEntry;
}

namespace ffglex {

class Shader {
public:
    Shader() = default;
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    Shader(Shader&& other) noexcept { *this = std::move(other); }
    Shader& operator=(Shader&& other) noexcept;

    // Empty vertex text, or empty fragment text without varyings: false and the
    // object keeps what it had. Otherwise the current program is dropped first;
    // a failed stage or link logs its error and leaves no program.
    bool Compile(const std::string& vertex, const std::string& fragment);
    bool Compile(const char* vertex, const char* geometry, const char* fragment);

    // The same compile without waiting for the driver where it compiles in the
    // background (GL_KHR_parallel_shader_compile or the ARB form): the stages
    // are compiled and linked, and Poll finishes the object once the driver
    // says the program is complete. Elsewhere the compile finishes here. The
    // program joins the cache at once: a second object that asks for the same
    // texts shares it, ready or still compiling.
    enum class CompileState { kNone, kPending, kReady, kFailed };
    CompileState BeginCompile(const char* vertex, const char* fragment);
    // Asks the driver once, without blocking, while pending; then checks the
    // stages and the link as Compile does (logging a failure) and adds the
    // program to the cache.
    CompileState Poll();
    static bool CompilesInBackground();

    // Drops the program (the cache deletes it with its last user) and shaders,
    // and forgets a failed compile.
    void Release();

    // A program whose background compile is still pending is not made yet.
    bool IsMade() const { return program_ != 0 && !pending_; }
    bool IsPending() const { return pending_; }
    // The last compile failed in a stage or the link, and nothing was released since.
    bool HasFailed() const { return failed_; }
    GLuint Name() const { return program_; }

private:
    bool CompileStage(GLenum stage, const char* text, GLuint* id);
    bool StageCompiled(GLenum stage, GLuint id, const char* text);
    bool Linked();
    CompileState Finish();
    void DeleteShaderIds();
    bool Fail();

    GLuint vertex_ = 0, geometry_ = 0, fragment_ = 0, program_ = 0;
    std::vector<std::string> varyings_;
    bool failed_ = false;
    // While a background compile runs: the texts it needs for a failure's log.
    bool pending_ = false;
    std::string pendingVertex_, pendingFragment_;
    zyl::ProgramCacheEntry* entry_ = nullptr;
};

}  // namespace ffglex
