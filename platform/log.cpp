/*
 * Joins prefix and text into one line, null counting as empty, and sends it out at once.
 */
#include "platform/log.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ffglex {

void LogError(const char* prefix, const char* text) {
    std::string line = std::string(prefix ? prefix : "") + " " + (text ? text : "") + "\n";
#if defined(_WIN32)
    OutputDebugStringA(line.c_str());
#endif
    std::fputs(line.c_str(), stdout);
    // Flushing keeps the line from waiting in the buffer.
    std::fflush(stdout);
}

}  // namespace ffglex
