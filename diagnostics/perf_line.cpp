/*
 * Works out the averages of one window, then lets a single snprintf lay out the whole line in the
 * caller's buffer.
 */
#include "diagnostics/perf_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace diag {

size_t FormatPerfLine(const PerfLineFields& fields, char* out, size_t capacity) {
    if (capacity == 0) return 0;

    // The info record's name field holds 16 characters without a terminator.
    char name[17] = {};
    if (fields.pluginName) std::strncpy(name, fields.pluginName, 16);

    const PerfWindowSummary& w = fields.window;
    const double fps = w.frames / std::max(w.seconds, 0.001);
    // Without GPU samples the average prints as -1.00, which cannot be taken for a measured time.
    const double gpuAverage = w.gpuSamples > 0 ? w.gpuSumMs / w.gpuSamples : -1.0;
    const double cpuAverage = w.frames > 0 ? w.cpuSumMs / w.frames : 0.0;

    const int length = std::snprintf(
        out, capacity,
        "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
        fields.dateTime ? fields.dateTime : "", name, fields.width, fields.height,
        static_cast<double>(fields.renderScale) * 100.0, fps, gpuAverage, w.gpuMaxMs, cpuAverage, w.cpuMaxMs);
    if (length < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf returns the length before cutting: a 300-character line in 256 bytes gives 255
    // here, and its line feed is lost.
    return std::min(static_cast<size_t>(length), capacity - 1);
}

}  // namespace diag
