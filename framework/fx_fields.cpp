// The framework's field passes on the 480-wide grid, and the input stabiliser.
#include "framework/fx_base.h"

namespace fx {

void FXBase::RunStabiliserAndReveal(FrameContext& frame) {
    // Not yet: the stabiliser does not run and the current input stays the host texture.
    stabiliserRunning_ = false;
    revealRunning_ = false;
    (void)frame;
}

void FXBase::RunMaskField(const FrameContext&) {}
void FXBase::RunMotionField(const FrameContext&) {}
void FXBase::RunPhysics(const FrameContext&, float) {}
void FXBase::RunInertiaLowPass(const FrameContext&) {}

}  // namespace fx
