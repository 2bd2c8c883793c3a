// The clock-driven half of one instance's performance log: its own throttled
// settings look, the five-second window of CPU and GPU frame times, and when
// a line is due. Holds no GL object; times are seconds of one monotonic clock.
#pragma once

#include "diagnostics/perf_line.h"
#include "diagnostics/perf_settings.h"

#include <string>

namespace diag {

class PerfWindow {
public:
    // Start of a processed frame. Looks at the settings when this instance's
    // three seconds are up; returns whether the frame is measured.
    bool BeginFrame(double now, PerfSettings& settings, const PerfSystem& system);

    // A GPU frame time read back during this frame (it measured an earlier one).
    void AddGpuSample(double milliseconds);

    // End of a measured frame: adds its CPU time. When the window is due,
    // fills *finished, starts a new window at now and returns true.
    bool EndFrame(double now, PerfWindowSummary* finished);

    bool enabled() const { return enabled_; }
    const std::string& logFolder() const { return logFolder_; }

private:
    void StartWindow(double now);

    bool enabled_ = false;
    double nextCheck_ = 0.0;
    double nextWrite_ = 0.0;
    double windowStart_ = 0.0;
    double frameStart_ = 0.0;
    PerfWindowSummary sums_;
    std::string logFolder_;
};

}  // namespace diag
