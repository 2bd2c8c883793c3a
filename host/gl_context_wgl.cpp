#if defined(_WIN32)  // elsewhere: gl_context.cpp

#include "host/gl_context.h"

#include "host/gl_api.h"

#include <GL/wglext.h>

#include <cstdio>

namespace host {
namespace {

const wchar_t kWindowClass[] = L"ZyliHostGLWindow";

std::string WindowsError() {
    char text[48];
    std::snprintf(text, sizeof text, " (Windows error %lu)", static_cast<unsigned long>(GetLastError()));
    return text;
}

bool RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_OWNDC;  // one device context for the window's life: MakeCurrent reuses it
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

template <typename Fn>
Fn WglFunction(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

// GL past 1.1, loaded into the harness' GLEW with the first context. Every
// context of the process comes from the same driver, so once is enough.
// As with the plug-in's own GLEW, the entry points being there decide:
// glewInit may complain about an extension string after loading them.
std::string LoadEntryPoints() {
    static const std::string failure = []() -> std::string {
        glewExperimental = GL_TRUE;  // core profile: take every entry point the driver has
        const GLenum status = glewInit();
        // glewInit's extension probe can leave GL_INVALID_ENUM on a core context.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        const bool present = glGenFramebuffers && glCreateShader && glBindVertexArray && glDebugMessageCallback &&
                             glClearBufferfv && glActiveTexture;
        if (present) return std::string();
        return std::string("GLEW could not load OpenGL 4.1: ") +
               reinterpret_cast<const char*>(glewGetErrorString(status));
    }();
    return failure;
}

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
    HWND window = nullptr;
    HGLRC legacy = nullptr;
    HGLRC context = nullptr;
    auto fail = [&](const std::string& why) -> std::unique_ptr<GLContext> {
        if (error)
            *error = why + "; the harness needs an OpenGL 4.1 driver (under Wine: an X server with GLX, "
                           "e.g. xvfb-run, and Mesa)";
        wglMakeCurrent(nullptr, nullptr);
        if (context) wglDeleteContext(context);
        if (legacy) wglDeleteContext(legacy);
        if (window) DestroyWindow(window);
        return nullptr;
    };

    if (!RegisterWindowClass()) return fail("cannot register the GL window class" + WindowsError());
    // Never shown: the host draws into its own framebuffer objects only.
    window = CreateWindowExW(0, kWindowClass, L"Zyli host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!window) return fail("cannot create the hidden GL window" + WindowsError());
    HDC dc = GetDC(window);

    PIXELFORMATDESCRIPTOR pixelFormat = {};
    pixelFormat.nSize = sizeof pixelFormat;
    pixelFormat.nVersion = 1;
    pixelFormat.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pixelFormat.iPixelType = PFD_TYPE_RGBA;
    pixelFormat.cColorBits = 32;
    pixelFormat.cAlphaBits = 8;
    pixelFormat.cDepthBits = 24;
    pixelFormat.cStencilBits = 8;
    pixelFormat.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(dc, &pixelFormat);
    if (format == 0 || !SetPixelFormat(dc, format, &pixelFormat))
        return fail("no OpenGL pixel format for the window" + WindowsError());

    // wglCreateContextAttribsARB is an extension: it is found through a
    // legacy context, which then goes.
    legacy = wglCreateContext(dc);
    if (!legacy || !wglMakeCurrent(dc, legacy)) return fail("cannot create a legacy WGL context" + WindowsError());
    const auto createContextAttribs = WglFunction<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    if (!createContextAttribs) return fail("the driver has no wglCreateContextAttribsARB");

    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
                              WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                              WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_DEBUG_BIT_ARB,
                              0};
    context = createContextAttribs(dc, nullptr, attributes);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    legacy = nullptr;
    if (!context) return fail("cannot create an OpenGL 4.1 core debug context" + WindowsError());
    if (!wglMakeCurrent(dc, context)) return fail("cannot make the OpenGL 4.1 context current" + WindowsError());

    const std::string loadFailure = LoadEntryPoints();
    if (!loadFailure.empty()) return fail(loadFailure);

    std::unique_ptr<GLContext> result(new GLContext());
    result->display_ = window;
    result->context_ = context;
    return result;
}

GLContext::~GLContext() {
    const auto context = static_cast<HGLRC>(context_);
    if (wglGetCurrentContext() == context) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    DestroyWindow(static_cast<HWND>(display_));  // its own device context goes with it
}

bool GLContext::MakeCurrent() {
    return wglMakeCurrent(GetDC(static_cast<HWND>(display_)), static_cast<HGLRC>(context_)) == TRUE;
}

void GLContext::ReleaseCurrent() { wglMakeCurrent(nullptr, nullptr); }

}  // namespace host

#endif
