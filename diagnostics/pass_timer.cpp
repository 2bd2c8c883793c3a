#include "diagnostics/pass_timer.h"

namespace diag {

void PassTimerBegin(int) {}
void PassTimerEndFrame() {}

}  // namespace diag
