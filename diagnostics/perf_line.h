// The text of one performance-log line, from a finished window.
#pragma once

#include <cstddef>

namespace diag {

// What one five-second window measured.
struct PerfWindowSummary {
    double seconds = 0.0;  // from the window's start to the frame end that closed it
    int frames = 0;        // CPU samples
    double cpuSumMs = 0.0, cpuMaxMs = 0.0;
    int gpuSamples = 0;    // timestamp pairs read back during the window
    double gpuSumMs = 0.0, gpuMaxMs = 0.0;
};

struct PerfLineFields {
    const char* dateTime;        // "YYYY-MM-DD HH:MM:SS"
    const char* pluginName;      // only the first 16 characters are used
    int width, height;           // host viewport
    float renderScale;
    PerfWindowSummary window;
};

constexpr size_t kPerfLineCapacity = 256;

// Formats the line, ending in a single line feed, into out. Returns the
// length written (cut to fit when the buffer is too small).
size_t FormatPerfLine(const PerfLineFields& fields, char* out, size_t capacity);

}  // namespace diag
