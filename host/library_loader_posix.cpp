#if !defined(_WIN32)

#include "host/library_loader.h"

#include <dlfcn.h>

namespace host {
namespace {

std::string DlError() {
    const char* e = dlerror();
    return e ? e : "unknown dynamic loader error";
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    dlerror();
    // RTLD_LOCAL: the plug-in's own symbols (GLEW etc.) must not leak into the
    // host or into a second plug-in.
#if defined(ZYLI_KEEP_PLUGINS_LOADED)
    // Sanitized builds: the plug-in keeps process-wide objects it never frees
    // on purpose; unloaded, they read as leaks and its frames lose their names.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#else
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!handle) {
        if (error) *error = "cannot load plug-in library '" + path + "': " + DlError();
        return nullptr;
    }
    void* plugMain = dlsym(handle, "plugMain");
    void* setLogCallback = dlsym(handle, "SetLogCallback");
    if (!plugMain || !setLogCallback) {
        if (error) {
            *error = "plug-in library '" + path + "' does not export";
            if (!plugMain) *error += " plugMain";
            if (!plugMain && !setLogCallback) *error += " and";
            if (!setLogCallback) *error += " SetLogCallback";
        }
        dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
    lib->handle_ = handle;
    lib->plugMain_ = reinterpret_cast<ffgl::PlugMainFn>(plugMain);
    lib->setLogCallback_ = reinterpret_cast<ffgl::SetLogCallbackFn>(setLogCallback);
    lib->path_ = path;
    return lib;
}

PluginLibrary::~PluginLibrary() {
    if (handle_) dlclose(handle_);
}

}  // namespace host

#endif
