#include "framework/motion_field.h"

#include "framework/field_pass.h"
#include "shaders/field_shaders.h"

#include <algorithm>
#include <cmath>

namespace fx {

float DecayPerFrame(float decay, float dt) {
    const double d = std::clamp(static_cast<double>(decay), 0.0, static_cast<double>(0.999f));
    return static_cast<float>(std::pow(d, static_cast<double>(dt) * 60.0));
}

bool MotionField::Compile() {
    if (!CompilePassProgram(program_, kMotionFS, MotionUnits::kList)) return false;
    loc_.fieldTexel = program_.Location("fieldTexel");
    loc_.sens = program_.Location("sens");
    loc_.decay = program_.Location("decay");
    loc_.warm = program_.Location("warm");
    return true;
}

bool MotionField::CreateGridTargets(const FrameContext& frame) {
    if (!CreateClearedPair(field_, frame.grid.width, frame.grid.height, GL_RGBA16F, frame.host)) return false;
    warm_.Restart();
    return true;
}

void MotionField::Run(FrameContext& frame) {
    const FrameworkParams& params = *frame.params;
    const float sens = params.Read(params.motionSens, 0.5f);
    const float decay = DecayPerFrame(params.Read(params.motionDecay, 0.9f), frame.dt);
    {
        ScopedPass pass(field_.Next(), program_, frame.host);
        // The input's luma per field texel, as the mask extraction averaged it this frame.
        ffglex::ScopedSamplerBinding extraction(TextureUnit(MotionUnits::kExtraction), frame.fields.maskRaw);
        ffglex::ScopedSamplerBinding previous(TextureUnit(MotionUnits::kPrevious), field_.Current().Texture());
        glUniform2f(loc_.fieldTexel, frame.grid.TexelX(), frame.grid.TexelY());
        glUniform1f(loc_.sens, sens);
        glUniform1f(loc_.decay, decay);
        glUniform1f(loc_.warm, warm_.Uniform());
        frame.quad->Draw();
    }
    field_.Flip();
    warm_.AfterDraw();
    frame.fields.motion = field_.Current().Texture();
}

void MotionField::Release() {
    program_.Release();
    ReleaseGridTargets();
}

}  // namespace fx
