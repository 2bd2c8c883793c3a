// Process-wide GPU timing of the frame's eight stages (FX_PASS_TIMES).
#pragma once

namespace diag {

enum Stage { kStab = 0, kFields, kHist, kPre, kState, kMain, kBlit, kDebris, kStageCount };

void PassTimerBegin(int stage);
void PassTimerEndFrame();

}  // namespace diag
