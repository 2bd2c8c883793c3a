// A look saved as a small text file: one NAME=VALUE a line, as --set takes
// them, '#' starts a comment. zyli-live writes them, zyli-render --preset and
// zyli-live --preset read them, so a look found live renders the same offline.
#pragma once

#include "tools/core/parameter_table.h"

#include <string>
#include <vector>

namespace tools {

// The assignments in file order; false with the line at fault. `origins`,
// when given, gets where each came from ("preset 'PATH' line N"), for
// messages about them later.
bool ReadPreset(const std::string& path, std::vector<std::string>* assignments, std::string* error,
                std::vector<std::string>* origins = nullptr);

// Every parameter but text ones, at `values` (indexed like the table): an
// option by its label, a number in the shortest form that reads back exactly.
bool WritePreset(const std::string& path, const std::string& pluginName, const std::vector<ParameterInfo>& table,
                 const std::vector<float>& values, std::string* error);

}  // namespace tools
