/*
 * Formats the local time, to the second, as part of a file name.
 */
#include "tools/zyli-live/status_line.h"

#include <ctime>

namespace zl {

std::string TimeStamp() {
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", std::localtime(&now));
    return text;
}

}  // namespace zl
