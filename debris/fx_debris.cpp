// FXBase's side of the debris: the gate before the main pass and the step
// after it, with the frame's fields and parameters.
#include "framework/fx_base.h"

#include <cmath>

namespace fx {

bool FXBase::PrepareDebris(int width, int height) {
    return debris_.Prepare(width, height, sharedSlots_[static_cast<int>(SharedSlot::DebrisSource)], hostDrawFbo_,
                           hostReadFbo_);
}

void FXBase::RenderDebris(const GLint hostViewport[4]) {
    const GLuint mask = maskField_.Current().Texture();
    DebrisPasses::Frame frame{};
    frame.hostViewport = hostViewport;
    frame.hostDraw = hostDrawFbo_;
    frame.hostRead = hostReadFbo_;
    frame.physics = physField_.Current().Texture();
    frame.mask = mask;
    frame.motion = motionFeature_ ? motionField_.Current().Texture() : mask;
    frame.useMotion = motionFeature_;
    frame.dt = dt_;
    frame.amount = Read(params_.debris, 0.0f);
    frame.inertia = Read(params_.inertia, 1.0f);
    frame.collide = Read(params_.collide, 1.0f);
    frame.ground = Read(params_.ground, 1.0f);
    frame.materialRow =
        DebrisMaterialRow(static_cast<int>(std::lroundf(Read(params_.material, 0.0f))), autoMaterial_);
    debris_.Run(frame, *sharedSlots_[static_cast<int>(SharedSlot::DebrisSource)].Target(), quad_);
}

}  // namespace fx
