// The small text files a user hands the tools (presets, scripts): read whole,
// and only when they are what they claim to be. A pipe, a device or a file of
// megabytes is refused before it is read, so /dev/zero or a FIFO cannot make a
// tool grow without end or wait for ever.
#pragma once

#include <cstddef>
#include <string>

namespace tools {

// Far above any preset or script a person writes (zyli-live saves presets of
// a few hundred bytes).
constexpr size_t kMaxTextFileBytes = size_t(1) << 20;

// The whole of the regular file `path` into `text`, a leading UTF-8
// byte-order mark left out; false with a message that names it as `what`
// ("preset", "script").
bool ReadTextFile(const std::string& path, const std::string& what, std::string* text, std::string* error);

}  // namespace tools
