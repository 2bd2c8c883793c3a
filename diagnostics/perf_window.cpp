/*
 * Gathers frame times between BeginFrame and EndFrame and hands out the sums once a window is
 * over. Time comes in as an argument, so the code reads no clock itself.
 */
#include "diagnostics/perf_window.h"

#include <algorithm>

namespace diag {
namespace {
constexpr double kLookSeconds = 3.0;
constexpr double kWindowSeconds = 5.0;
}  // namespace

bool PerfWindow::BeginFrame(double now, PerfSettings& settings, const PerfSystem& system) {
    if (now >= nextCheck_) {
        nextCheck_ = now + kLookSeconds;
        settings.Refresh(now, system);
        logFolder_ = settings.folder();
        if (!settings.enabled()) {
            enabled_ = false;  // an unfinished window is dropped without a line
            return false;
        }
        // Only the change from off to on starts a window; a later look leaves the running one
        // untouched.
        if (!enabled_) {
            StartWindow(now);
            enabled_ = true;
        }
    } else if (!enabled_) {
        return false;
    }
    frameStart_ = now;
    return true;
}

// Counted apart from frames, since a GPU time arrives late or not at all.
void PerfWindow::AddGpuSample(double milliseconds) {
    sums_.gpuSamples += 1;
    sums_.gpuSumMs += milliseconds;
    sums_.gpuMaxMs = std::max(sums_.gpuMaxMs, milliseconds);
}

bool PerfWindow::EndFrame(double now, PerfWindowSummary* finished) {
    if (!enabled_) return false;
    const double cpu = (now - frameStart_) * 1000.0;
    sums_.frames += 1;
    sums_.cpuSumMs += cpu;
    sums_.cpuMaxMs = std::max(sums_.cpuMaxMs, cpu);
    // Windows close on a frame end: one begun at 10.0 stays open at 14.99 and closes at 15.02,
    // lasting 5.02 seconds.
    if (now < nextWrite_) return false;

    *finished = sums_;
    finished->seconds = now - windowStart_;
    StartWindow(now);
    return true;
}

void PerfWindow::StartWindow(double now) {
    sums_ = PerfWindowSummary{};
    nextWrite_ = now + kWindowSeconds;
    windowStart_ = now;
}

}  // namespace diag
