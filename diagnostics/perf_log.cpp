#include "diagnostics/perf_log.h"

namespace diag {

void PerfLog::FrameBegin() {}
void PerfLog::FrameEnd(int, int, float) {}
void PerfLog::Release() {}

}  // namespace diag
