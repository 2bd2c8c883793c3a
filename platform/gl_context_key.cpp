/*
 * Returns the handle of the GL context current on the calling thread. Off Windows, the query
 * functions are looked up once among libraries already loaded, and EGL is asked before GLX.
 */
#include "platform/gl_context_key.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ffglex {

#if defined(_WIN32)

void* CurrentContextKey() { return reinterpret_cast<void*>(wglGetCurrentContext()); }

#else

namespace {

using GetCurrentContextFn = void* (*)();

GetCurrentContextFn Resolve(const char* library, const char* symbol) {
    if (void* fn = dlsym(RTLD_DEFAULT, symbol)) return reinterpret_cast<GetCurrentContextFn>(fn);
    // Loaded by the host but not into the global namespace: look without loading.
    if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
        void* fn = dlsym(handle, symbol);
        // Drops only the reference dlopen just took; the library stays loaded through its earlier
        // holders.
        dlclose(handle);
        return reinterpret_cast<GetCurrentContextFn>(fn);
    }
    return nullptr;
}

}  // namespace

void* CurrentContextKey() {
    static const GetCurrentContextFn egl = Resolve("libEGL.so.1", "eglGetCurrentContext");
    static const GetCurrentContextFn glx = Resolve("libGL.so.1", "glXGetCurrentContext");
    if (egl) {
        // EGL may be loaded while the current context is a GLX one, so null here falls through.
        if (void* ctx = egl()) return ctx;
    }
    return glx ? glx() : nullptr;
}

#endif

}  // namespace ffglex
