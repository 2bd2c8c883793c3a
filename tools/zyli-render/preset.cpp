/*
 * Reads and writes presets, text files with one NAME=VALUE per line and # comments. Reading only
 * splits the file into assignment strings and does not check names or values; writing turns a
 * parameter table and its values into such lines.
 */
#include "tools/zyli-render/preset.h"

#include <cmath>
#include <fstream>

namespace zr {
namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool ReadPreset(const std::string& path, std::vector<std::string>* assignments, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the preset '" + path + "'";
        return false;
    }
    // Collected apart, so a bad line leaves the caller's list untouched.
    std::vector<std::string> read;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Trimming comes after the comment is cut, so "a=1  # note" gives "a=1", and a line with
        // only a comment ends up empty.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (line.find('=') == std::string::npos) {
            *error = "preset '" + path + "' line " + std::to_string(number) + ": '" + line +
                     "' is not NAME=VALUE";
            return false;
        }
        read.push_back(line);
    }
    *assignments = std::move(read);
    return true;
}

bool WritePreset(const std::string& path, const std::string& pluginName, const std::vector<ParameterInfo>& table,
                 const std::vector<float>& values, std::string* error) {
    std::ofstream out(path, std::ios::trunc);
    out << "# " << pluginName << "\n";
    for (const ParameterInfo& p : table) {
        // `values` is looked up by the parameter's own index, not by its place in the table.
        if (p.isText() || p.index >= values.size()) continue;
        const float value = values[p.index];
        std::string text = FormatNumber(value);
        for (const ParameterOption& o : p.options)
            if (o.value == value) text = o.label;
        out << p.name << "=" << text << "\n";
    }
    // Closing flushes the buffer, so the one test below catches a failed open, write or flush.
    out.close();
    if (!out) {
        *error = "cannot write the preset '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace zr
