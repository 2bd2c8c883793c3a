/*
 * Splits a printf-style name at its number field, then uses the parts to build names or to find
 * files. FieldStart does the scanning for HasSequenceField, LiteralName and ParseSequencePattern,
 * so they agree on what counts as a field. A SequencePattern from ParseSequencePattern feeds
 * SequenceFileName, which formats one number, and FindSequenceFiles, which lists the folder and
 * picks the names that fit.
 */
#include "tools/media/picture_sequence.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tools {

namespace {

size_t NameStart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The first % of `name` at or after `from` that is not part of %%; %% become % in `literal`.
size_t FieldStart(const std::string& name, size_t from, std::string* literal) {
    for (size_t i = from; i < name.size(); ++i) {
        if (name[i] == '%') {
            // A lone % at the very end also counts as a field start. In "50%%_%d" the pair adds
            // one % and the scan returns 5, with "50%_" in `literal`.
            if (i + 1 >= name.size() || name[i + 1] != '%') return i;
            ++i;
        }
        if (literal) literal->push_back(name[i]);
    }
    return std::string::npos;
}

}  // namespace

bool HasSequenceField(const std::string& path) {
    return FieldStart(path, NameStart(path), nullptr) != std::string::npos;
}

std::string LiteralName(const std::string& path) {
    const size_t nameStart = NameStart(path);
    std::string literal = path.substr(0, nameStart);
    // Copying stops at a field, so the result is the full name only when HasSequenceField is
    // false.
    FieldStart(path, nameStart, &literal);
    return literal;
}

bool ParseSequencePattern(const std::string& path, SequencePattern* pattern, std::string* error) {
    const size_t nameStart = NameStart(path);
    const std::string name = path.substr(nameStart);
    std::string prefix, suffix;
    const size_t percent = FieldStart(name, 0, &prefix);
    auto bad = [&] {
        *error = "'" + path + "': a sequence name holds one %d or %0Nd (like take_%04d.png); %% stands for a % "
                 "in the name";
        return false;
    };
    if (percent == std::string::npos) return bad();
    size_t i = percent + 1;
    int digits = 0;
    // "%04d" gives 4 digits and plain "%d" leaves 0. "%0d" has no width and "%4d" has no leading
    // zero, so both are refused.
    if (i < name.size() && name[i] == '0') {
        ++i;
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) digits = digits * 10 + (name[i++] - '0');
        if (digits < 1 || digits > 12) return bad();
    }
    if (i >= name.size() || name[i] != 'd') return bad();
    // The text after the field goes into `suffix`, and a second field there is refused.
    if (FieldStart(name, i + 1, &suffix) != std::string::npos) return bad();
    // Filled only after the checks pass, so a refused name leaves `pattern` as it was.
    pattern->folder = path.substr(0, nameStart);
    pattern->prefix = prefix;
    pattern->suffix = suffix;
    pattern->digits = digits;
    return true;
}

std::string SequenceFileName(const SequencePattern& pattern, long number) {
    char digits[32];
    // The * takes its width from `digits`: with 4, number 7 becomes "0007" and 12345 stays whole.
    std::snprintf(digits, sizeof digits, "%0*ld", pattern.digits, number);
    return pattern.folder + pattern.prefix + digits + pattern.suffix;
}

bool FindSequenceFiles(const SequencePattern& pattern, std::vector<std::string>* files, std::string* error,
                       std::vector<long>* numbers) {
    files->clear();
    if (numbers) numbers->clear();
    // Only opendir needs the "."; the found paths use pattern.folder and so carry no "./".
    const std::string folder = pattern.folder.empty() ? "." : pattern.folder;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        *error = "cannot list folder '" + folder + "': " + std::strerror(errno);
        return false;
    }
    std::vector<std::pair<long, std::string>> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Leaves at least one character for the number, and keeps the prefix and suffix from
        // overlapping and the lengths below from wrapping round.
        if (name.size() <= pattern.prefix.size() + pattern.suffix.size()) continue;
        if (name.compare(0, pattern.prefix.size(), pattern.prefix) != 0) continue;
        if (name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0) continue;
        const std::string number = name.substr(pattern.prefix.size(),
                                               name.size() - pattern.prefix.size() - pattern.suffix.size());
        // Twelve digits fit a 64-bit long, and ParseSequencePattern allows no wider field. Too few
        // digits means missing padding: "%04d" passes over "take_7.png".
        if (number.size() > 12 || int(number.size()) < pattern.digits) continue;
        if (!std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        // %d names carry no padding, %0Nd names exactly N digits unless the number needs more.
        if (number.size() > 1 && number[0] == '0' && int(number.size()) != pattern.digits) continue;
        // What gets here is spelled as SequenceFileName would spell it: "%04d" takes "0012" and
        // "12345" but not "00012". No two files can therefore share a number.
        found.push_back({std::stol(number), pattern.folder + name});
    }
    closedir(dir);
    // readdir promises no order. Pairs sort by number first, so with "%d" 10 follows 9 instead of
    // 1.
    std::sort(found.begin(), found.end());
    for (auto& f : found) {
        files->push_back(std::move(f.second));
        if (numbers) numbers->push_back(f.first);
    }
    // A folder without matches is still a success, with empty lists.
    return true;
}

}  // namespace tools
