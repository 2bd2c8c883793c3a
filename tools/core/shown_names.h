// Display names as hosts ask them: from an instance (many plug-ins answer
// code 51 only for one), the parameter's name where none is given.
#pragma once

#include "host/parameter_names.h"
#include "tools/core/parameter_table.h"

#include <string>
#include <vector>

namespace tools {

// Reads the instance's names into `names` and their shown names into the
// table's display names; false (table untouched) when they cannot be read
// or do not match the table.
bool ApplyShownNames(host::Plugin& plugin, host::Instance instance, host::ParameterNames* names,
                     std::vector<ParameterInfo>* table);

// For --list: a small instance of the plug-in at `path` just to ask its
// names; false with a message when none can be made (the table keeps the
// names asked without an instance).
bool ReadShownNames(const std::string& path, std::vector<ParameterInfo>* table, std::string* error);

}  // namespace tools
