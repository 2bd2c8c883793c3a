// --set NAME=VALUE turned into the value a host sends: the name matched
// against the plug-in's names and display names, the value checked against its
// range or labels. Every refusal says what would have been accepted.
#pragma once

#include "tools/core/parameter_table.h"

#include <string>
#include <vector>

namespace tools {

struct ParameterSetting {
    uint32_t index = 0;
    float value = 0;
    std::string text;  // text and file parameters
    bool isText = false;
};

// Case-insensitive; ' ', '_' and '-' count as the same character, so
// "studio 3d", "Studio_3D" and "STUDIO-3D" all name Studio_3D.
const ParameterInfo* FindParameter(const std::vector<ParameterInfo>& table, const std::string& name);

// Up to `count` parameter names closest to `name` (edit distance), closest first.
std::vector<std::string> ClosestNames(const std::vector<ParameterInfo>& table, const std::string& name,
                                      size_t count = 3);

bool ResolveSetting(const std::vector<ParameterInfo>& table, const std::string& assignment,
                    ParameterSetting* setting, std::string* error);

// Every assignment in order; a later one for the same parameter replaces an
// earlier one. A fault's message starts with the assignment's origin when
// `origins` gives one (a preset's file and line).
bool ResolveSettings(const std::vector<ParameterInfo>& table, const std::vector<std::string>& assignments,
                     std::vector<ParameterSetting>* settings, std::string* error,
                     const std::vector<std::string>* origins = nullptr);

// "ORIGIN: ERROR" for the assignment at `index` when it has an origin.
std::string WithOrigin(const std::vector<std::string>* origins, size_t index, const std::string& error);

}  // namespace tools
