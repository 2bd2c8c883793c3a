/*
 * Advances the motion field by one step per DrawWithBlurs, with the mask's horizontal blurs
 * written in the same draw. The step reads the pair's current side and writes the other, then
 * flips, so the published texture is the one just drawn. ResizeGrid ties each side to the blurs'
 * target and therefore needs Enable and that target first.
 */
#include "framework/motion_field.h"


#include <algorithm>
#include <cmath>

namespace fx {

// Raises the fade to the number of 60 Hz frames in dt: 0.9 over 1/30 s gives 0.9 squared, 0.81.
// The cap at 0.999 keeps a setting of 1 from holding motion for ever.
float DecayPerFrame(float decay, float dt) {
    const double d = std::clamp(static_cast<double>(decay), 0.0, static_cast<double>(0.999f));
    return static_cast<float>(std::pow(d, static_cast<double>(dt) * 60.0));
}

bool MotionField::Compile(const ffglqs::Plugin& /*plugin*/, int /*step*/) { return program_.Compile(); }

bool MotionField::ResizeGrid(const FieldGrid& grid) {
    // After the mask field's: its blurs' target is made.
    if (!CreateClearedPair(field_, grid.width, grid.height, GL_RGBA16F)) return false;
    for (int side = 0; side < 2; ++side)
        if (!blurs_ || !withBlurs_[side].Create(*blurs_, field_.side[side])) return false;
    warm_.Restart();
    return true;
}

void MotionField::ReleaseGridTargets() {
    for (ffglex::PairFramebuffer& both : withBlurs_) both.Release();
    field_.Release();
}

void MotionField::DrawWithBlurs(FrameContext& frame, GLuint extraction, float dirX) {
    const float sens = frame.in.motionSens;
    const float decay = DecayPerFrame(frame.in.motionDecay, frame.in.previousDt);
    const ffglex::PairFramebuffer& both = withBlurs_[field_.index ^ 1];
    BeginPass(both.Framebuffer(), both.Width(), both.Height(), program_);
    program_.Bind(BlurMotionUnits::kSource, extraction);
    program_.Bind(BlurMotionUnits::kPrevious, field_.Current().Texture());
    program_.dir.Set(dirX, 0.0f);
    program_.fieldTexel.Set(frame.in.grid.TexelX(), frame.in.grid.TexelY());
    program_.sens.Set(sens);
    program_.decay.Set(decay);
    program_.warm.Set(warm_.Uniform());
    frame.in.quad->Draw();
    field_.Flip();
    warm_.AfterDraw();
    frame.fields.motion = field_.Current().Texture();
}

void MotionField::Release() {
    program_.Release();
    ReleaseGridTargets();
}

}  // namespace fx
