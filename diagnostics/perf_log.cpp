/*
 * Times frames on the CPU by the clock and on the GPU by pairs of timestamp queries, and appends a
 * line when the window closes. FrameBegin collects older GPU results and stamps the start;
 * FrameEnd stamps the end and moves to the next slot, so the two must be called in that order with
 * the GL context current. window_ decides whether a frame is measured and when a line is due.
 */
#include "diagnostics/perf_log.h"

#include "diagnostics/perf_clock.h"
#include "diagnostics/perf_files.h"
#include "diagnostics/perf_line.h"
#include "platform/plugin_registry.h"

namespace diag {

void PerfLog::FrameBegin() {
    const double now = MonotonicSeconds();
    if (!window_.BeginFrame(now, ProcessPerfSettings(), RealPerfSystem())) return;

    if (!timestamps_.IsMade()) {
        timestamps_.Create();
        for (bool& pending : pending_) pending = false;
        currentSlot_ = 0;
    }
    // Reading first may free the current slot, so this frame can still use it.
    ReadFinishedSlots();
    if (!pending_[currentSlot_]) glQueryCounter(timestamps_.Name(2 * currentSlot_), GL_TIMESTAMP);
}

void PerfLog::ReadFinishedSlots() {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!pending_[slot]) continue;
        GLint available = 0;
        // The end stamp was issued after the start stamp, so once it is available the start can be
        // read without waiting too.
        glGetQueryObjectiv(timestamps_.Name(2 * slot + 1), GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue;
        GLuint64 start = 0, end = 0;
        glGetQueryObjectui64v(timestamps_.Name(2 * slot), GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(timestamps_.Name(2 * slot + 1), GL_QUERY_RESULT, &end);
        pending_[slot] = false;
        // Nanoseconds to milliseconds: a difference of 4,000,000 gives 4.0. The test also keeps
        // the unsigned subtraction from wrapping round.
        if (start < end) window_.AddGpuSample(static_cast<double>(end - start) / 1e6);
    }
}

void PerfLog::FrameEnd(int outputWidth, int outputHeight, float renderScale) {
    if (!window_.enabled()) return;
    // Taken before the query calls and the file write, so neither counts towards this frame's CPU
    // time.
    const double now = MonotonicSeconds();

    // With all four slots still in flight this frame goes without a GPU time.
    if (!pending_[currentSlot_]) {
        glQueryCounter(timestamps_.Name(2 * currentSlot_ + 1), GL_TIMESTAMP);
        pending_[currentSlot_] = true;
        currentSlot_ = (currentSlot_ + 1) % kSlots;
    }

    PerfWindowSummary finished;
    if (window_.EndFrame(now, &finished)) WriteLine(outputWidth, outputHeight, renderScale, finished);
}

void PerfLog::WriteLine(int width, int height, float renderScale, const PerfWindowSummary& window) {
    const DateTimeText stamp = LocalDateTime();
    PerfLineFields fields{stamp.text, ffglqs::RegisteredInfo().name, width, height, renderScale, window};
    char line[kPerfLineCapacity];
    FormatPerfLine(fields, line, sizeof line);

    // An empty folder means the process's current folder. A line that cannot
    // be written is lost without a word; the next window starts regardless.
    logPath_.assign(window_.logFolder());
    logPath_.append("perf.log");
    AppendToFile(logPath_, line);
}

void PerfLog::Release() {
    timestamps_.Release();
    // The flags refer to the deleted queries; left set, they would make a later read ask for
    // results that no longer exist.
    for (bool& pending : pending_) pending = false;
}

}  // namespace diag
