// A plug-in's parameters as its host calls describe them (codes 4, 5, 6, 15,
// 31, 35, 36, 41, 51): read once from the library, never assumed, so the tool
// serves any FFGL 2.x effect.
#pragma once

#include "host/plugin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ParameterOption {
    std::string label;
    float value = 0;
};

struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    std::string displayName;  // the name when the plug-in gives none
    uint32_t type = 0;        // FFGL parameter type (code 15)
    float min = 0, max = 1;   // numeric kinds
    float defaultValue = 0;
    std::string defaultText;  // text and file kinds
    std::vector<ParameterOption> options;

    bool isOption() const { return type == ffgl::kTypeOption; }
    bool isBoolean() const { return type == ffgl::kTypeBoolean || type == ffgl::kTypeEvent; }
    bool isText() const { return type == ffgl::kTypeText || type == ffgl::kTypeFile; }
};

// Reads every parameter of an initialised plug-in; false when a call the
// table needs fails (the message names it).
bool ReadParameterTable(host::Plugin& plugin, std::vector<ParameterInfo>* table, std::string* error);

// "range", "option", "boolean", ... for --list and messages.
std::string KindName(const ParameterInfo& parameter);

// A float as --list and the messages print it: shortest form that reads back.
std::string FormatNumber(float value);

// "0.03 .. 0.3", or the labels joined by " | ".
std::string RangeText(const ParameterInfo& parameter);

// The default as a user would type it back: a number or an option's label.
std::string DefaultText(const ParameterInfo& parameter);

// The --list table: one line per parameter after a header naming the plug-in.
std::string ParameterListText(const std::string& pluginName, const std::vector<ParameterInfo>& table);

}  // namespace tools
