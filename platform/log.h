// The log path of the platform layer: the operating system's debug output and
// standard output. The host's log callback is stored but never called.
#pragma once

namespace ffglex {

void LogError(const char* prefix, const char* text);

}  // namespace ffglex
