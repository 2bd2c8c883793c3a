/*
 * Draws one step of the motion history per frame on the field grid. Run feeds the shader the mask
 * extraction and the side written last, draws into the other side, then flips, so the published
 * texture is the one just drawn. ResizeGrid has to make the pair before Run draws into it.
 */
#include "framework/motion_field.h"


#include <algorithm>
#include <cmath>

namespace fx {

// The exponent dt * 60 ties the fade to time, not to the frame count: a decay of 0.9 gives 0.81 at
// dt 1/30 and about 0.95 at 1/120. The cap of 0.999 keeps history from lasting for ever.
float DecayPerFrame(float decay, float dt) {
    const double d = std::clamp(static_cast<double>(decay), 0.0, static_cast<double>(0.999f));
    return static_cast<float>(std::pow(d, static_cast<double>(dt) * 60.0));
}

bool MotionField::Compile(const ffglqs::Plugin& /*plugin*/, int /*step*/) { return program_.Compile(); }

bool MotionField::ResizeGrid(const FieldGrid& grid) {
    if (!CreateClearedPair(field_, grid.width, grid.height, GL_RGBA16F)) return false;
    warm_.Restart();
    return true;
}

void MotionField::Run(FrameContext& frame) {
    const float sens = frame.in.motionSens;
    const float decay = DecayPerFrame(frame.in.motionDecay, frame.in.previousDt);
    BeginPass(field_.Next(), program_);
    // The input's luma per field texel, as the mask extraction averaged it this frame.
    program_.Bind(MotionUnits::kExtraction, frame.fields.maskRaw);
    program_.Bind(MotionUnits::kPrevious, field_.Current().Texture());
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
