/*
 * Loads the GL function pointers through GLEW once per process and remembers whether that worked.
 * The first call needs a current GL context, because glewInit queries it. Success is judged by
 * GLEW's status together with a check that the required pointers are filled in, and GL errors left
 * by loading are drained before returning.
 */
#include "platform/gl_loader.h"

#include "platform/gl.h"
#include "platform/log.h"

#include <mutex>

namespace ffglex {
namespace {

// Every core entry point beyond OpenGL 1.1 that the plug-in calls. GLEW 2.2
// built for GLX answers "no GLX display" under an EGL context after it has in
// fact loaded these, so their presence decides success.
bool CoreEntryPointsPresent() {
    // GLEW exposes these names as function pointers that stay null until loaded, so the array must
    // be built after glewInit. A newly used entry point belongs in this list, or its absence would
    // show only as a call through null.
    const void* const required[] = {
        reinterpret_cast<const void*>(glActiveTexture),
        reinterpret_cast<const void*>(glAttachShader),
        reinterpret_cast<const void*>(glBindBuffer),
        reinterpret_cast<const void*>(glBindFramebuffer),
        reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glCheckFramebufferStatus),
        reinterpret_cast<const void*>(glCompileShader),
        reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glCreateShader),
        reinterpret_cast<const void*>(glDeleteBuffers),
        reinterpret_cast<const void*>(glDeleteFramebuffers),
        reinterpret_cast<const void*>(glDeleteProgram),
        reinterpret_cast<const void*>(glDeleteQueries),
        reinterpret_cast<const void*>(glDeleteShader),
        reinterpret_cast<const void*>(glDeleteVertexArrays),
        reinterpret_cast<const void*>(glDetachShader),
        reinterpret_cast<const void*>(glDrawBuffers),
        reinterpret_cast<const void*>(glEnableVertexAttribArray),
        reinterpret_cast<const void*>(glFramebufferTexture2D),
        reinterpret_cast<const void*>(glGenBuffers),
        reinterpret_cast<const void*>(glGenFramebuffers),
        reinterpret_cast<const void*>(glGenQueries),
        reinterpret_cast<const void*>(glGenVertexArrays),
        reinterpret_cast<const void*>(glGetProgramInfoLog),
        reinterpret_cast<const void*>(glGetProgramiv),
        reinterpret_cast<const void*>(glGetQueryObjectiv),
        reinterpret_cast<const void*>(glGetQueryObjectui64v),
        reinterpret_cast<const void*>(glGetShaderInfoLog),
        reinterpret_cast<const void*>(glGetShaderiv),
        reinterpret_cast<const void*>(glGetUniformLocation),
        reinterpret_cast<const void*>(glIsProgram),
        reinterpret_cast<const void*>(glLinkProgram),
        reinterpret_cast<const void*>(glQueryCounter),
        reinterpret_cast<const void*>(glBeginQuery),
        reinterpret_cast<const void*>(glEndQuery),
        reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glTransformFeedbackVaryings),
        reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glUniform2f),
        reinterpret_cast<const void*>(glUniform3f),
        reinterpret_cast<const void*>(glUniform4f),
        reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glVertexAttribPointer),
    };
    for (const void* p : required)
        if (p == nullptr) return false;
    return true;
}

bool Load() {
    glewExperimental = GL_TRUE;  // core profiles need it for the 3.x+ entry points
    const GLenum status = glewInit();
    // glewInit can leave GL_INVALID_ENUM behind from its extension-string probe
    // on core contexts; the host must not see it.
    while (glGetError() != GL_NO_ERROR) {
    }
    // GLEW_OK alone is not enough: one missing pointer still makes the load fail.
    if (status == GLEW_OK) return CoreEntryPointsPresent();
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    // Accepts this one error status when the pointers are present. The surrounding guard is there
    // because not every GLEW release defines the constant.
    if (status == GLEW_ERROR_NO_GLX_DISPLAY && CoreEntryPointsPresent()) return true;
#endif
    // Reached for other failures, and for the missing GLX display when some pointer is null.
    LogError("GLEW", reinterpret_cast<const char*>(glewGetErrorString(status)));
    return false;
}

}  // namespace

bool LoadGLEntryPoints() {
    static std::once_flag once;
    static bool loaded = false;
    // Threads arriving during the first load wait for it to finish, so the read below sees the
    // final value. A failure is kept as well: later calls return false without trying again.
    std::call_once(once, [] { loaded = Load(); });
    return loaded;
}

}  // namespace ffglex
