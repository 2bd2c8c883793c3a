// The per-instance performance log: opt-in (FX_PERF or the "perf_on" marker),
// one line every five seconds appended to "perf.log".
#pragma once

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
    // Deletes the instance's timestamp queries (GL de-initialisation).
    void Release();
};

}  // namespace diag
