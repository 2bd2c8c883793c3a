// The monotonic clock of the diagnostics, in seconds with nanosecond resolution.
#pragma once

namespace diag {

double MonotonicSeconds();

}  // namespace diag
