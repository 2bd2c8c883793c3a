// A headless OpenGL 4.1 core debug context for the host harness: EGL on Mesa's
// surfaceless platform, so no display or window is needed. On Windows a hidden
// window's WGL context (gl_context_wgl.cpp), which also loads GL past 1.1.
#pragma once

#include <memory>
#include <string>

namespace host {

class GLContext {
public:
    // Creates the context and makes it current on the calling thread. On
    // failure returns null and says why (with the packages that provide EGL).
    static std::unique_ptr<GLContext> Create(std::string* error);
    ~GLContext();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool MakeCurrent();
    static void ReleaseCurrent();
    std::string Renderer() const;  // GL_RENDERER of the context
    // The largest frame the driver can render into: its texture, renderbuffer
    // and viewport limits, width and height.
    void MaxFrameSize(int* width, int* height) const;

private:
    GLContext() = default;
    void* display_ = nullptr;  // EGLDisplay; on Windows the hidden window (HWND)
    void* context_ = nullptr;  // EGLContext; on Windows the HGLRC
};

}  // namespace host
