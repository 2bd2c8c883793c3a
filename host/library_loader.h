// Loads a plug-in library and finds its two entry points. Each operating
// system's loader lives in its own library_loader_<os>.cpp.
#pragma once

#include "platform/ffgl_abi.h"

#include <memory>
#include <string>

namespace host {

class PluginLibrary {
public:
    // Loads the library at `path` and resolves plugMain and SetLogCallback.
    // On failure returns null and says what is missing in `error`.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);
    ~PluginLibrary();  // unloads the library

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    ffgl::PlugMainFn plugMain() const { return plugMain_; }
    ffgl::SetLogCallbackFn setLogCallback() const { return setLogCallback_; }
    const std::string& path() const { return path_; }

private:
    PluginLibrary() = default;
    void* handle_ = nullptr;
    ffgl::PlugMainFn plugMain_ = nullptr;
    ffgl::SetLogCallbackFn setLogCallback_ = nullptr;
    std::string path_;
};

}  // namespace host
