// Loading a plug-in the way a host scans its folder: the library, its identity
// (code 0) and its parameter table, all without a GL context. Anything that
// fails here means the library is not a usable FFGL 2.x plug-in.
#pragma once

#include "host/plugin.h"
#include "tools/core/parameter_table.h"

#include <memory>
#include <string>
#include <vector>

namespace tools {

struct PluginIdentity {
    std::string name;      // from the info record, e.g. "Zyli LEDFrame"
    std::string uniqueId;  // four characters
    uint32_t apiMajor = 0, apiMinor = 0;
    uint32_t type = ffgl::kEffect;  // effect, source or mixer

    const char* kind() const { return type == ffgl::kSource ? "source" : type == ffgl::kMixer ? "mixer" : "effect"; }
};

// Loads `path`, checks it is an FFGL 2.x effect, source or mixer, initialises it (code 34),
// reads its parameters and de-initialises it (code 2). The library stays
// loaded while the returned object lives.
std::unique_ptr<host::Plugin> ProbePlugin(const std::string& path, PluginIdentity* identity,
                                          std::vector<ParameterInfo>* table, std::string* error);

// Zyli_LEDFrame.so beside the executable (or one folder up, for build/tools/);
// false when neither exists.
bool DefaultPluginPath(std::string* path, std::string* error);

// `given` when there is one, else the default; empty with a message when
// there is none.
std::string ChoosePluginPath(const std::string& given, std::string* error);

// A name without a slash would make the loader search the system folders.
std::string LoadPath(const std::string& path);

}  // namespace tools
