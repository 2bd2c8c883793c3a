// Put in front of every test source of the Windows build (-include), so the
// tests themselves stay one source for both systems. It gives them what they
// take from POSIX and from the Linux build, the Windows way.
#pragma once

// GLEW first: a test's own <GL/glcorearb.h> then finds every GL version
// already declared and adds nothing, and its calls go through GLEW.
#include "host/gl_api.h"

#include <cstdlib>
#include <string>

// The plug-in reads its switches with getenv from the same C runtime DLL
// (msvcrt), so _putenv reaches it.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv((std::string(name) + "=" + value).c_str()) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv((std::string(name) + "=").c_str()) == 0 ? 0 : -1; }

#ifdef ZYLI_PLUGIN_PATH
// The plug-in under test: $ZYLI_PLUGIN_PATH when the runner names one (the
// release DLL), else the DLL built beside the tests. Built paths are Unix
// paths; Wine takes them on the drive of the current directory, Z: (/).
inline const std::string& ZyliPluginPathAtRunTime() {
    static const std::string path = [] {
        const char* chosen = std::getenv("ZYLI_PLUGIN_PATH");
        return std::string(chosen && *chosen ? chosen : ZYLI_PLUGIN_PATH);
    }();
    return path;
}
#undef ZYLI_PLUGIN_PATH
#define ZYLI_PLUGIN_PATH (ZyliPluginPathAtRunTime())
#endif
