// The plug-in as both tools start it once probed: its clock, the look asked
// for, and a host session with the names an instance gives.
#pragma once

#include "host/parameter_names.h"
#include "host/session.h"
#include "tools/core/parameter_table.h"
#include "tools/core/play_settings.h"

#include <memory>
#include <string>
#include <vector>

namespace tools {

// Runs are repeatable when the effect's clock follows the time sent; the
// plug-in reads the variable once, so this comes before it is loaded.
void FollowSentTime(bool follow);

// The preset's assignments in file order, then the command line's, so --set
// wins; `origins` gets each one's file and line ("" for --set).
bool CollectAssignments(const PlaySettings& play, std::vector<std::string>* assignments, std::string* error,
                        std::vector<std::string>* origins = nullptr);

// The plug-in at `path` in a session of its own at `width` x `height`, the
// table's display names read from its instance into `names`. Null with the
// host's message when it cannot be instantiated.
std::unique_ptr<host::Session> OpenSession(const std::string& path, int width, int height, host::ParameterNames* names,
                                           std::vector<ParameterInfo>* table, std::string* error);

}  // namespace tools
