/*
 * Finds the plug-in's file and questions the library once. ProbePlugin goes through fixed steps
 * (file, load, info record, version, type, initialise, parameters) and stops at the first that
 * fails, with a message and null. ChoosePluginPath supplies the path to try: the caller's own,
 * unchecked, or the first one DefaultPluginPath can read.
 */
#include "tools/core/plugin_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {

std::unique_ptr<host::Plugin> ProbePlugin(const std::string& path, PluginIdentity* identity,
                                          std::vector<ParameterInfo>* table, std::string* error) {
    const std::string loadPath = LoadPath(path);
    const std::string label = "'" + path + "'";
    struct stat info;
    // Checked ahead of the load so that a missing file gets the system's own reason and is not
    // called a bad plug-in.
    if (stat(loadPath.c_str(), &info) != 0) {
        *error = "cannot load plug-in " + label + ": " + std::strerror(errno);
        return nullptr;
    }
    std::string why;
    std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(loadPath, &why);
    if (!plugin) {
        *error = label + " is not an FFGL plug-in: " + why;
        return nullptr;
    }
    const ffgl::PluginInfoStruct* record = plugin->Info();
    if (!record) {
        *error = label + " is not an FFGL plug-in: plug-in info (0) failed";
        return nullptr;
    }
    // The record's text fields have a fixed size and may be full to the end without a terminator,
    // so the length is bounded. Name, id and version are stored before the checks below, so they
    // are there even for a plug-in refused by its version.
    identity->name.assign(record->name, strnlen(record->name, sizeof record->name));
    identity->uniqueId.assign(record->uniqueId, strnlen(record->uniqueId, sizeof record->uniqueId));
    identity->apiMajor = record->apiMajor;
    identity->apiMinor = record->apiMinor;
    if (record->apiMajor != 2) {
        *error = label + " is an FFGL " + std::to_string(record->apiMajor) + "." + std::to_string(record->apiMinor) +
                 " plug-in; zyli-render hosts FFGL 2.x";
        return nullptr;
    }
    if (record->pluginType > ffgl::kMixer) {
        *error = label + " is an FFGL plug-in of unknown type " + std::to_string(record->pluginType) +
                 "; zyli-render hosts effects, sources and mixers";
        return nullptr;
    }
    identity->type = record->pluginType;
    if (!plugin->Initialise()) {
        *error = "plug-in " + label + " failed initialise (34)";
        return nullptr;
    }
    const bool read = ReadParameterTable(*plugin, table, &why);
    // Comes before the result is looked at, so that a failed read also undoes the Initialise
    // above.
    plugin->Deinitialise();
    if (!read) {
        *error = "plug-in " + label + ": " + why;
        return nullptr;
    }
    return plugin;
}

bool DefaultPluginPath(std::string* path, std::string* error) {
    char self[4096];
    // readlink writes no terminator; the byte held back leaves room for the one added below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        *error = "cannot find the folder zyli-render runs from; pass --plugin PATH";
        return false;
    }
    self[n] = '\0';
    std::string folder(self);
    folder.erase(folder.find_last_of('/'));
    const std::string candidates[] = {folder + "/Zyli_LEDFrame.so", folder + "/../Zyli_LEDFrame.so"};
    // The order decides: a copy beside the executable wins over one in the folder above.
    for (const std::string& candidate : candidates)
        if (access(candidate.c_str(), R_OK) == 0) {
            *path = candidate;
            return true;
        }
    *error = "no Zyli_LEDFrame.so beside zyli-render (looked for " + candidates[0] + " and " + candidates[1] +
             "); build it (scripts/build.sh) or pass --plugin PATH";
    return false;
}

std::string ChoosePluginPath(const std::string& given, std::string* error) {
    if (!given.empty()) return given;
    std::string path;
    if (!DefaultPluginPath(&path, error)) return "";
    return path;
}

std::string LoadPath(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

}  // namespace tools
