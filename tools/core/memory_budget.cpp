/*
 * Decides whether a render fits in memory before it begins. RenderMemoryEstimate turns the picture
 * size into bytes, AvailableMemory takes the smaller of what the kernel and the control group
 * leave, and MemoryRefusal compares the need with that or with the user's own limit. Throughout, 0
 * stands for a limit that is absent or could not be read, so a render with no known limit is let
 * through.
 */
#include "tools/core/memory_budget.h"

#include "tools/core/play_settings.h"

#include <cstdio>
#include <fstream>

namespace tools {
namespace {

constexpr uint64_t kFixedBytes = 128ull << 20;  // the process, the driver and its compiled programs
constexpr uint64_t kBytesPerPixel = 48;
constexpr uint64_t kSideBySideBytesPerPixel = 24;
constexpr uint64_t kReadBackBytesPerPixel = 4 * kReadBackFrames;  // the pack buffers, and side by side the panels
constexpr uint64_t kInputBytesPerPixel = 12;     // the decoded frame and the frames read ahead

// "MemAvailable:  123456 kB" from /proc/meminfo.
uint64_t KernelAvailable() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kb) == 1) return uint64_t(kb) * 1024;
    }
    return 0;
}

// A number from a control group's file; 0 for "max" or none.
uint64_t GroupValue(const std::string& path) {
    std::ifstream file(path);
    unsigned long long value = 0;
    if (!(file >> value)) return 0;
    return uint64_t(value);
}

// The room left under this process's control group's memory limit (cgroup v2).
uint64_t GroupRoom() {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    while (std::getline(self, line)) {
        // The v2 entry looks like "0::/some/group": without its first three characters it is the
        // path below /sys/fs/cgroup.
        if (line.rfind("0::", 0) != 0) continue;
        const std::string group = "/sys/fs/cgroup" + line.substr(3);
        const uint64_t limit = GroupValue(group + "/memory.max");
        if (limit == 0) return 0;
        const uint64_t used = GroupValue(group + "/memory.current");
        // A group at or over its limit gives 1, because 0 would read as no limit and
        // AvailableMemory would fall back on the kernel's figure.
        return limit > used ? limit - used : 1;
    }
    return 0;
}

}  // namespace

uint64_t RenderMemoryEstimate(int width, int height, bool sideBySide, uint64_t inputPixels,
                              uint64_t encoderBytesPerPixel) {
    // Widened before multiplying, so a huge size cannot overflow an int; a negative side counts as
    // 0.
    const uint64_t pixels = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
    const uint64_t written = sideBySide ? 2 * pixels : pixels;
    // 48 + 12 = 60 bytes a pixel, or 96 side by side. 1920x1080 with no input or encoder is
    // 2073600 * 60 plus the fixed 128 MiB, shown as "259 MB".
    const uint64_t perPixel = kBytesPerPixel + kReadBackBytesPerPixel +
                              (sideBySide ? kSideBySideBytesPerPixel + kReadBackBytesPerPixel : 0);
    return kFixedBytes + pixels * perPixel +
           inputPixels * kInputBytesPerPixel + written * encoderBytesPerPixel;
}

uint64_t AvailableMemory() {
    const uint64_t kernel = KernelAvailable();
    const uint64_t group = GroupRoom();
    if (kernel == 0) return group;
    return group != 0 && group < kernel ? group : kernel;
}

std::string MemoryRefusal(uint64_t needed, uint64_t maxMemory, const std::string& size) {
    const uint64_t limit = maxMemory > 0 ? maxMemory : AvailableMemory();
    if (limit == 0 || needed <= limit) return "";
    return "a " + size + " render needs about " + MemoryText(needed) + " of memory, more than " +
           (maxMemory > 0 ? "--max-memory's " : "the ") + MemoryText(limit) +
           (maxMemory > 0 ? ": give a smaller --size or a larger --max-memory"
                          : " this machine has available: give a smaller --size");
}

std::string MemoryText(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000000ull) std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    else std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1e6);
    return text;
}

bool ParseGigabytes(const std::string& text, uint64_t* bytes) {
    double gigabytes = 0;
    // The upper bound is 1e15 bytes, well inside 64 bits. On failure `bytes` keeps its old value.
    if (!ParseDouble(text, &gigabytes) || gigabytes < 0.01 || gigabytes > 1e6) return false;
    *bytes = uint64_t(gigabytes * 1e9);
    return true;
}

}  // namespace tools
