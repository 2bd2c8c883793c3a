/*
 * Intercepts the lookup of GL entry points and hands out a substitute for glShaderSource, which
 * edits or breaks sources that contain a marker. Each platform's loader hook passes its result
 * through Wrap, which also hides an entry point on request. The scope classes only write to one
 * shared Faults record, which the hooks consult at call time, so a later scope overwrites the
 * settings of an earlier one.
 */
#include "tests/support/shader_faults.h"

#include "host/gl_api.h"

#if defined(_WIN32)
#include "tests/support/import_patch_windows.h"
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <utility>

namespace {

struct Faults {
    bool active = false;
    std::string marker, replacement;
    int refused = 0;
    std::string missingEntryPoint;
};

// Built on first use, so a lookup made during static initialisation still finds a constructed
// record.
Faults& TheFaults() {
    static Faults faults;
    return faults;
}

PFNGLSHADERSOURCEPROC g_realShaderSource = nullptr;

void APIENTRY FaultyShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    Faults& f = TheFaults();
    if (f.active) {
        // The pieces are joined first, so a marker split across two strings is still found. A null
        // lengths array or a negative length means the piece ends at its NUL.
        std::string text;
        for (GLsizei i = 0; i < count; ++i)
            text.append(strings[i], lengths && lengths[i] >= 0 ? size_t(lengths[i]) : std::strlen(strings[i]));
        const size_t at = text.find(f.marker);
        if (at != std::string::npos) {
            ++f.refused;
            // Only the first occurrence is replaced; an empty replacement selects the fixed broken
            // shader instead.
            if (!f.replacement.empty()) text.replace(at, f.marker.size(), f.replacement);
            const GLchar* broken = f.replacement.empty() ? "#version 410 core\nvoid main() { not glsl }\n" : text.c_str();
            // GL copies the source during the call, so the local text may go away afterwards.
            g_realShaderSource(shader, 1, &broken, nullptr);
            return;
        }
    }
    g_realShaderSource(shader, count, strings, lengths);
}

using AnyFn = void (*)();

AnyFn Wrap(const char* name, AnyFn real) {
    // Checked at lookup time, so a pointer fetched before the scope began keeps working.
    if (TheFaults().missingEntryPoint == name) return nullptr;
    if (!real || std::strcmp(name, "glShaderSource") != 0) return real;
    // The real pointer is stored before the substitute is handed out, since the substitute
    // forwards every call to it.
    g_realShaderSource = reinterpret_cast<PFNGLSHADERSOURCEPROC>(real);
    return reinterpret_cast<AnyFn>(FaultyShaderSource);
}

#if defined(_WIN32)
using WglGetProcAddressFn = PROC(WINAPI*)(LPCSTR);
WglGetProcAddressFn g_driverGetProcAddress = nullptr;

PROC WINAPI PatchedWglGetProcAddress(LPCSTR name) {
    const PROC real = g_driverGetProcAddress(name);
    return reinterpret_cast<PROC>(Wrap(name, reinterpret_cast<AnyFn>(real)));
}

// The initialiser exists for its side effect: the import tables are patched during static
// initialisation, before main runs.
[[maybe_unused]] const bool g_patched = testsupport::PatchImportEverywhere(
    {"opengl32.dll", "wglGetProcAddress", reinterpret_cast<void*>(PatchedWglGetProcAddress),
     reinterpret_cast<void**>(&g_driverGetProcAddress)});
#else
// GLX comes with the plug-in's GLEW, outside the scope RTLD_NEXT searches.
void* GlxLibrary() {
    static void* glx = dlopen("libGLX.so.0", RTLD_LAZY);
    return glx;
}
#endif

}  // namespace

#if !defined(_WIN32)
extern "C" {

// The real lookup function is resolved once, on the first call, and kept. If it is not found, Wrap
// receives null and returns null.
AnyFn glXGetProcAddressARB(const GLubyte* name) {
    static auto real = reinterpret_cast<AnyFn (*)(const GLubyte*)>(dlsym(GlxLibrary(), "glXGetProcAddressARB"));
    return Wrap(reinterpret_cast<const char*>(name), real ? real(name) : nullptr);
}

AnyFn glXGetProcAddress(const GLubyte* name) {
    static auto real = reinterpret_cast<AnyFn (*)(const GLubyte*)>(dlsym(GlxLibrary(), "glXGetProcAddress"));
    return Wrap(reinterpret_cast<const char*>(name), real ? real(name) : nullptr);
}

}  // extern "C"
#endif

namespace testsupport {

// The count restarts with each scope. The destructor only clears active, so the marker and count
// stay in the record until the next scope replaces them.
ScopedFailingShaderSource::ScopedFailingShaderSource(std::string marker, std::string replacement) {
    Faults& f = TheFaults();
    f.active = true;
    f.marker = std::move(marker);
    f.replacement = std::move(replacement);
    f.refused = 0;
}
ScopedFailingShaderSource::~ScopedFailingShaderSource() { TheFaults().active = false; }
int ScopedFailingShaderSource::refused() const { return TheFaults().refused; }

ScopedShaderSourceEdit::ScopedShaderSourceEdit(std::string marker, std::string replacement)
    : swap_(std::move(marker), std::move(replacement)) {}

ScopedMissingEntryPoint::ScopedMissingEntryPoint(std::string name) { TheFaults().missingEntryPoint = std::move(name); }
ScopedMissingEntryPoint::~ScopedMissingEntryPoint() { TheFaults().missingEntryPoint.clear(); }

}  // namespace testsupport
