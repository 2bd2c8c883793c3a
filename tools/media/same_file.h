// Whether an output would be written over one of the inputs, seen through
// other paths, hard links and symbolic links (files compared by device and
// inode), so a run refuses before it writes anything.
#pragma once

#include <string>
#include <vector>

namespace tools {

// True, with a message naming both, when `output` (a file or a numbered
// sequence) names a file one of `inputs` (files or sequences; empty ones
// are skipped) reads.
bool WritesOverAnInput(const std::string& output, const std::vector<std::string>& inputs, std::string* error);

}  // namespace tools
