#include "tools/media/same_file.h"

#include "tools/media/picture_sequence.h"

#include <sys/stat.h>

namespace tools {
namespace {

// The existing files a name stands for: itself when it exists (% or not),
// else every picture of its numbered sequence, else its literal name.
std::vector<std::string> FilesNamed(const std::string& name) {
    struct stat info;
    if (stat(name.c_str(), &info) == 0) return {name};
    std::vector<std::string> files;
    SequencePattern pattern;
    std::string ignored;
    if (HasSequenceField(name)) {
        if (ParseSequencePattern(name, &pattern, &ignored)) FindSequenceFiles(pattern, &files, &ignored);
        return files;
    }
    return {LiteralName(name)};
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat infoA, infoB;
    return stat(a.c_str(), &infoA) == 0 && stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}

}  // namespace

bool WritesOverAnInput(const std::string& output, const std::vector<std::string>& inputs, std::string* error) {
    // A sequence output replaces (or with --overwrite removes) every picture of its name.
    const std::vector<std::string> written =
        HasSequenceField(output) ? FilesNamed(output) : std::vector<std::string>{LiteralName(output)};
    for (const std::string& input : inputs) {
        if (input.empty()) continue;
        for (const std::string& read : FilesNamed(input))
            for (const std::string& file : written)
                if (SameFile(read, file)) {
                    *error = "the output '" + output + "' would be written over the input '" + input + "'";
                    if (read != input || file != output) *error += " ('" + file + "' is '" + read + "')";
                    *error += ": name another output";
                    return true;
                }
    }
    return false;
}

}  // namespace tools
