/*
 * Sets up a benchmark's session and picture, then resolves code addresses through dladdr to their
 * library's load base, so matching a caller to the plug-in is one pointer comparison.
 */
#include "bench/bench_session.h"

#include <dlfcn.h>

namespace bench {

std::unique_ptr<host::Session> OpenSession(benchmark::State& state, const char* pluginPath, int width, int height,
                                           int pictureWidth, int pictureHeight) {
    host::SessionOptions options;
    options.pluginPath = pluginPath;
    options.width = width;
    options.height = height;
    options.checkCalls = false;
    std::string error;
    auto session = host::Session::Create(options, &error);
    if (!session) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    host::Image picture(pictureWidth, pictureHeight);
    // Bytes run 0 to 250, alpha included: i = 6 gives 222, i = 7 gives 259 % 251 = 8.
    for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<uint8_t>(i * 37 % 251);
    session->SetInputPicture(picture);
    return session;
}

const void* PluginBase(host::Session& session) {
    Dl_info info;
    if (!dladdr(reinterpret_cast<const void*>(session.plugin().library().plugMain()), &info)) return nullptr;
    return info.dli_fbase;
}

// A null base, as from a failed PluginBase, matches no caller, so counts stay zero.
bool CalledFrom(const void* base, const void* caller) {
    Dl_info info;
    return base && dladdr(caller, &info) && info.dli_fbase == base;
}

}  // namespace bench
