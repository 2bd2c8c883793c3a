// Numbered picture sequences named printf-style, "shots/take_%04d.png": one
// %d or %0Nd in the file name (not in the folder) stands for the number.
#pragma once

#include <string>
#include <vector>

namespace zr {

struct SequencePattern {
    std::string folder;  // "" for the current folder, else ends in '/'
    std::string prefix;  // file name before the number
    std::string suffix;  // file name after it
    int digits = 0;      // %0Nd pads to N digits; %d to none
};

// True when `path` holds a number field at all; false with a message when it
// holds one that is malformed or more than one.
bool HasSequenceField(const std::string& path);
bool ParseSequencePattern(const std::string& path, SequencePattern* pattern, std::string* error);

std::string SequenceFileName(const SequencePattern& pattern, long number);

// Every existing file the pattern matches, in number order.
bool FindSequenceFiles(const SequencePattern& pattern, std::vector<std::string>* files, std::string* error);

}  // namespace zr
