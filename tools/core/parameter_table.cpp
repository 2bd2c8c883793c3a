/*
 * Asks a loaded plug-in about its parameters in index order, keeps the answers in a vector and
 * turns the entries into text. ReadParameterTable makes the calls into the plug-in; the functions
 * after it work from the stored entries alone, so they still serve once the plug-in is
 * de-initialised. ParameterListText builds its rows from KindName, DefaultText and RangeText, and
 * the last two print their numbers through FormatNumber.
 */
#include "tools/core/parameter_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tools {

// The table is emptied first and filled as the answers come, so after a false return it holds only
// the parameters before the one that failed.
bool ReadParameterTable(host::Plugin& plugin, std::vector<ParameterInfo>* table, std::string* error) {
    table->clear();
    const uint32_t count = plugin.ParameterCount();
    if (count == ffgl::kFail) {
        *error = "parameter count (4) failed";
        return false;
    }
    if (count > 10000) {
        *error = "parameter count (4) answered " + std::to_string(count) + ", which no plug-in has";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ParameterInfo p;
        p.index = i;
        const char* name = plugin.ParameterName(i);
        if (!name) {
            *error = "parameter name (5) failed for parameter " + std::to_string(i);
            return false;
        }
        p.name = name;
        p.displayName = plugin.ParameterDisplayName(i).value_or("");
        if (p.displayName.empty()) p.displayName = p.name;
        p.type = plugin.ParameterType(i);

        // Text and file defaults come back as a pointer in the mixed value, not as a float, so
        // these kinds leave the loop early and are asked for no range. A failed or null default is
        // not an error here: defaultText stays empty.
        if (p.isText()) {
            const ffgl::FFMixed d = plugin.Call(ffgl::kGetParameterDefault, i);
            if (!host::IsFailure(d) && d.pointer) p.defaultText = static_cast<const char*>(d.pointer);
            table->push_back(std::move(p));
            continue;
        }
        const std::optional<float> d = plugin.ParameterDefault(i);
        if (!d) {
            *error = "parameter default (6) failed for '" + p.name + "'";
            return false;
        }
        p.defaultValue = *d;
        if (p.isOption()) {
            const uint32_t elements = plugin.ElementCount(i);
            if (elements == ffgl::kFail || elements > 10000) {
                *error = "option element count (31) failed for '" + p.name + "'";
                return false;
            }
            // Both answers are needed for each element, the label to show and the value behind it.
            // An option keeps the 0..1 in min and max, which RangeText does not print for it.
            for (uint32_t e = 0; e < elements; ++e) {
                const char* label = plugin.ElementName(i, e);
                const std::optional<float> value = plugin.ElementValue(i, e);
                if (!label || !value) {
                    *error = std::string(label ? "option element value (36)" : "option element name (35)") +
                             " failed for '" + p.name + "' element " + std::to_string(e);
                    return false;
                }
                p.options.push_back({label, *value});
            }
        } else if (p.isBoolean()) {
            p.min = 0;
            p.max = 1;
        } else if (const std::optional<host::ParameterRange> range = plugin.ParameterRangeOf(i)) {
            p.min = range->min;
            p.max = range->max;
        }  // a plug-in without range answers gets FFGL's 0..1
        table->push_back(std::move(p));
    }
    return true;
}

std::string KindName(const ParameterInfo& p) {
    switch (p.type) {
        case ffgl::kTypeBoolean: return "boolean";
        case ffgl::kTypeEvent: return "event";
        case ffgl::kTypeStandard: return "range";
        case ffgl::kTypeOption: return "option";
        case ffgl::kTypeFile: return "file";
        case ffgl::kTypeText: return "text";
        default: return "type " + std::to_string(p.type);
    }
}

std::string FormatNumber(float value) {
    char buffer[32];
    // Six significant digits are tried first, and nine are enough for any finite float to read
    // back as itself. 0.1f stops at 6 with "0.1"; 16777216 reads back as 16777200 at 6 and as
    // 16777220 at 7, and stops at 8.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, double(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return buffer;
}

std::string RangeText(const ParameterInfo& p) {
    if (p.isText()) return "";
    if (p.isBoolean()) return "off | on";
    if (!p.isOption()) return FormatNumber(p.min) + " .. " + FormatNumber(p.max);
    std::string text;
    for (const ParameterOption& o : p.options) text += (text.empty() ? "" : " | ") + o.label;
    return text;
}

std::string DefaultText(const ParameterInfo& p) {
    if (p.isText()) return "\"" + p.defaultText + "\"";
    if (p.isBoolean()) return p.defaultValue >= 0.5f ? "on" : "off";
    if (p.isOption()) {
        // The match is exact: a default that equals no option's value falls through to the plain
        // number.
        for (const ParameterOption& o : p.options)
            if (o.value == p.defaultValue) return o.label;
    }
    return FormatNumber(p.defaultValue);
}

std::string ParameterListText(const std::string& pluginName, const std::vector<ParameterInfo>& table) {
    // The starting widths are the lengths of the header words "name", "display name" and
    // "default", so the header lines up even over an empty table.
    size_t nameWidth = 4, displayWidth = 12, defaultWidth = 7;
    for (const ParameterInfo& p : table) {
        nameWidth = std::max(nameWidth, p.name.size());
        displayWidth = std::max(displayWidth, p.displayName.size());
        // The column stops growing at 20, but pad never cuts: a default of 30 characters is
        // printed whole and pushes only its own row's last column to the right.
        defaultWidth = std::min<size_t>(20, std::max(defaultWidth, DefaultText(p).size()));
    }
    auto pad = [](std::string s, size_t width) {
        if (s.size() < width) s.resize(width, ' ');
        return s;
    };
    std::string text = pluginName + ": " + std::to_string(table.size()) + " parameters\n";
    text += "  #  " + pad("name", nameWidth) + "  " + pad("display name", displayWidth) + "  " + pad("kind", 7) +
            "  " + pad("default", defaultWidth) + "  range or labels\n";
    for (const ParameterInfo& p : table) {
        char index[8];
        std::snprintf(index, sizeof index, "%3u", p.index);
        text += std::string(index) + "  " + pad(p.name, nameWidth) + "  " + pad(p.displayName, displayWidth) + "  " +
                pad(KindName(p), 7) + "  " + pad(DefaultText(p), defaultWidth) + "  " + RangeText(p) + "\n";
    }
    return text;
}

}  // namespace tools
