/*
 * Prepares what a host session needs: the clock variable, the ordered assignments and the session
 * itself. FollowSentTime has to run before the plug-in is loaded.
 */
#include "tools/core/plugin_session.h"

#include "tools/core/plugin_probe.h"
#include "tools/core/preset.h"
#include "tools/core/shown_names.h"

#include <cstdlib>

namespace tools {

void FollowSentTime(bool follow) {
    // The last argument replaces a value inherited from the environment.
    if (follow) setenv("FX_DEMO_CLOCK", "1", 1);
    else unsetenv("FX_DEMO_CLOCK");
}

bool CollectAssignments(const PlaySettings& play, std::vector<std::string>* assignments, std::string* error,
                        std::vector<std::string>* origins) {
    std::vector<std::string> from;
    if (!play.preset.empty() && !ReadPreset(play.preset, assignments, error, &from)) return false;
    assignments->insert(assignments->end(), play.settings.begin(), play.settings.end());
    // The preset's entries already have origins; growing the list gives the command line's entries
    // empty ones.
    from.resize(assignments->size());
    if (origins) *origins = std::move(from);
    return true;
}

std::unique_ptr<host::Session> OpenSession(const std::string& path, int width, int height, host::ParameterNames* names,
                                           std::vector<ParameterInfo>* table, std::string* error) {
    host::SessionOptions options;
    options.pluginPath = LoadPath(path);
    options.width = width;
    options.height = height;
    std::unique_ptr<host::Session> session = host::Session::Create(options, error);
    // The names come from a live instance, so `names` and `table` are untouched when creation
    // fails.
    if (session) ApplyShownNames(session->plugin(), session->instance(), names, table);
    return session;
}

}  // namespace tools
