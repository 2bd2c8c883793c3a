// The per-instance performance log: opt-in (FX_PERF or the "perf_on" marker),
// one line every five seconds appended to "perf.log".
#pragma once

#include "diagnostics/gl_query_set.h"
#include "diagnostics/perf_window.h"

#include <string>

namespace diag {

class PerfLog {
public:
    PerfLog() = default;
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;

    // Near the start of every processed frame, after the host viewport is read.
    void FrameBegin();
    // Last step of a processed frame: output size and render scale of the frame.
    void FrameEnd(int outputWidth, int outputHeight, float renderScale);
    // Deletes the instance's timestamp queries (GL de-initialisation); the
    // window and the enabled state survive.
    void Release();

private:
    static constexpr int kSlots = 4;

    void ReadFinishedSlots();
    void WriteLine(int width, int height, float renderScale, const PerfWindowSummary& window);

    PerfWindow window_;
    // The timestamp ring: slot k starts in query 2k and ends in 2k + 1. Read
    // back only once available, so measuring never waits for the GPU.
    GLQuerySet<2 * kSlots> timestamps_;
    bool pending_[kSlots] = {};
    int currentSlot_ = 0;
    std::string logPath_;  // reused between lines
};

}  // namespace diag
