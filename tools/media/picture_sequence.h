// Numbered picture sequences named printf-style, "shots/take_%04d.png": one
// %d or %0Nd in the file name (not in the folder) stands for the number, and
// %% for a literal %.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct SequencePattern {
    std::string folder;  // "" for the current folder, else ends in '/'
    std::string prefix;  // file name before the number
    std::string suffix;  // file name after it
    int digits = 0;      // %0Nd pads to N digits; %d to none
};

// True when `path`'s file name holds a % that is not part of %%. Parsing says
// whether it is a well-formed field.
bool HasSequenceField(const std::string& path);
// `path` with %% in its file name turned into %.
std::string LiteralName(const std::string& path);
bool ParseSequencePattern(const std::string& path, SequencePattern* pattern, std::string* error);

std::string SequenceFileName(const SequencePattern& pattern, long number);

// Every existing file the pattern matches, in number order, with its number
// in `numbers` when given.
bool FindSequenceFiles(const SequencePattern& pattern, std::vector<std::string>* files, std::string* error,
                       std::vector<long>* numbers = nullptr);

}  // namespace tools
