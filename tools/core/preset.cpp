/*
 * Reads and writes presets, the text files that hold a look. ReadPreset checks and trims the lines
 * but leaves names and values unresolved, so a wrong parameter name shows only when the
 * assignments are matched against a table. WritePreset prints values in the form that reading
 * takes back.
 */
#include "tools/core/preset.h"

#include "tools/core/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tools {
namespace {

// Drops '\r' as well, so files with Windows line ends read the same.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool ReadPreset(const std::string& path, std::vector<std::string>* assignments, std::string* error,
                std::vector<std::string>* origins) {
    std::string content;
    if (!ReadTextFile(path, "preset", &content, error)) return false;
    std::istringstream in(content);
    // Gathered here first, so a faulty line leaves the caller's lists as they were.
    std::vector<std::string> read, from;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Never echoed raw: bytes of another file would reach the terminal.
        const bool text = std::all_of(line.begin(), line.end(), [](char c) {
            const unsigned char u = static_cast<unsigned char>(c);
            // Bytes from 0x80 up pass, which lets UTF-8 names through; control characters other
            // than tab and carriage return do not.
            return u >= 0x20 ? u != 0x7F : (c == '\t' || c == '\r');
        });
        if (!text) {
            *error = "preset '" + path + "' line " + std::to_string(number) + " holds bytes that are not text: " +
                     "is it a preset zyli-live saved?";
            return false;
        }
        // Without a '#', find gives npos and substr keeps the whole line.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (line.find('=') == std::string::npos) {
            *error = "preset '" + path + "' line " + std::to_string(number) + ": '" + line +
                     "' is not NAME=VALUE";
            return false;
        }
        read.push_back(line);
        from.push_back("preset '" + path + "' line " + std::to_string(number));
    }
    *assignments = std::move(read);
    if (origins) *origins = std::move(from);
    return true;
}

bool WritePreset(const std::string& path, const std::string& pluginName, const std::vector<ParameterInfo>& table,
                 const std::vector<float>& values, std::string* error) {
    std::ofstream out(path, std::ios::trunc);
    out << "# " << pluginName << "\n";
    for (const ParameterInfo& p : table) {
        // `values` is looked up by the parameter's own index, and one beyond its end is left out.
        if (p.isText() || p.index >= values.size()) continue;
        const float value = values[p.index];
        std::string text = FormatNumber(value);
        for (const ParameterOption& o : p.options)
            if (o.value == value) text = o.label;
        out << p.name << "=" << text << "\n";
    }
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
    // caught by the test below.
    out.close();
    if (!out) {
        *error = "cannot write the preset '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tools
