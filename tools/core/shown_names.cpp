/*
 * Replaces the display names in a parameter table with those an instance reports. ReadShownNames
 * opens a session for this alone and drops it on return; ApplyShownNames does the copying and also
 * serves a session that is already open.
 */
#include "tools/core/shown_names.h"

#include "host/session.h"

namespace tools {

bool ApplyShownNames(host::Plugin& plugin, host::Instance instance, host::ParameterNames* names,
                     std::vector<ParameterInfo>* table) {
    // Names are matched by position, so equal sizes are required before a single entry is changed.
    if (!names->Read(plugin, instance) || names->size() != table->size()) return false;
    for (size_t i = 0; i < table->size(); ++i) (*table)[i].displayName = names->shown(i);
    return true;
}

bool ReadShownNames(const std::string& path, std::vector<ParameterInfo>* table, std::string* error) {
    host::SessionOptions options;
    options.pluginPath = path;
    std::unique_ptr<host::Session> session = host::Session::Create(options, error);
    if (!session) return false;
    host::ParameterNames names;
    if (!ApplyShownNames(session->plugin(), session->instance(), &names, table)) {
        *error = "the parameters an instance reports differ from the plug-in's";
        return false;
    }
    return true;
}

}  // namespace tools
