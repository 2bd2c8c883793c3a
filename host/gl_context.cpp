/*
 * Makes an OpenGL context through EGL with no window or surface, so drawing has to go to
 * framebuffer objects. Create opens a display, initialises it, binds the desktop API, picks a
 * config, creates the context and makes it current on the calling thread, in that order, because
 * each step needs the one before. The returned object owns the context but not the display, which
 * outlives it.
 */
#if !defined(_WIN32)  // Windows: gl_context_wgl.cpp

#include "host/gl_context.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace host {
namespace {

const char* const kInstallHint =
    "install Mesa's EGL and software renderer (Debian: apt-get install libegl1 libegl-mesa0 libgl1-mesa-dri)";

// Asks for Mesa's surfaceless platform, which needs no window system. The entry point belongs to
// an extension, so it is looked up at run time; if it is absent or gives no display, the default
// display is used.
EGLDisplay OpenSurfacelessDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
    // Lets each failing step end in one return: it writes the reason and the install hint if the
    // caller passed a string, and yields a null pointer.
    auto fail = [&](const std::string& why) -> std::unique_ptr<GLContext> {
        if (error) *error = why + " (EGL error 0x" + [] {
            char b[16];
            std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(eglGetError()));
            return std::string(b);
        }() + "); " + kInstallHint;
        return nullptr;
    };

    EGLDisplay display = OpenSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) return fail("no EGL display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize failed");
    // EGL starts each thread on OpenGL ES, so without this call eglCreateContext would not make a
    // desktop context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return fail("EGL cannot bind desktop OpenGL");
    }

    // Key and value pairs, closed by EGL_NONE. The surface type is named because EGL otherwise
    // asks for window support, which a surfaceless display may not offer.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed and still match nothing, so the count is tested as well.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) {
        // Surfaceless contexts do not need a config with surfaces.
        config = EGL_NO_CONFIG_KHR;
    }

    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                                     EGL_CONTEXT_MINOR_VERSION, 1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE,
                                     EGL_NONE};
    // EGL_NO_CONTEXT as the share argument means that textures, buffers and programs are not
    // shared with any other context.
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return fail("cannot create an OpenGL 4.1 core debug context");
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        return fail("cannot make the context current without a surface");
    }
    // From here the object's destructor destroys the context.
    std::unique_ptr<GLContext> ctx(new GLContext());
    ctx->display_ = display;
    ctx->context_ = context;
    return ctx;
}

GLContext::~GLContext() {
    auto display = static_cast<EGLDisplay>(display_);
    // EGL puts off destroying a context while it is current, so it is unbound first. The test sees
    // only the calling thread; a different context that is current here stays bound.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(context_));
    // The display is shared by every context of the process; leave it initialised.
}

bool GLContext::MakeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

// Unbinds whatever context the calling thread has current, even one that belongs to another
// object. With none current there is no display to pass, and nothing happens.
void GLContext::ReleaseCurrent() {
    EGLDisplay d = eglGetCurrentDisplay();
    if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace host

#endif
