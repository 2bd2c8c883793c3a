// The physics field: body velocity by optical flow on the smoothed mask field
// and the damped spring its acceleration drives; for big outputs also the
// once-per-frame low-pass of the spring displacement that the wrapper reads.
#include "framework/field_pass.h"
#include "framework/frame_rules.h"
#include "framework/fx_base.h"
#include "shaders/field_shaders.h"

#include <algorithm>

namespace fx {

bool FXBase::CompilePhysicsProgram() {
    if (!CompilePassProgram(physicsProgram_, kPhysicsFS, {{"fieldTex", 0}, {"physTex", 1}, {"physVTex", 2}}))
        return false;
    physicsLoc_.fieldTexel = physicsProgram_.Location("fieldTexel");
    physicsLoc_.dt = physicsProgram_.Location("dt");
    physicsLoc_.warm = physicsProgram_.Location("warm");
    physicsLoc_.inertia = physicsProgram_.Location("inertia");
    physicsLoc_.stage = physicsProgram_.Location("stage");
    return true;
}

bool FXBase::CompileInertiaProgram() {
    if (!CompilePassProgram(inertiaProgram_, kInertiaFS, {{"physTex", 0}})) return false;
    inertiaLoc_.aspYX = inertiaProgram_.Location("aspYX");
    return true;
}

void FXBase::RunPhysics(const FrameContext&, float inertia) {
    // Both stages step from the same previous sides, so the spring velocity of
    // stage 0 and the displacement of stage 1 belong to one step.
    ffglex::RenderTarget* const outputs[2] = {&springField_.Next(), &physField_.Next()};
    for (int stage = 0; stage < 2; ++stage) {
        ScopedPass pass(*outputs[stage], physicsProgram_, hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedSamplerBinding field(GL_TEXTURE0, maskField_.Current().Texture());
        ffglex::ScopedSamplerBinding physics(GL_TEXTURE1, physField_.Current().Texture());
        ffglex::ScopedSamplerBinding spring(GL_TEXTURE2, springField_.Current().Texture());
        glUniform2f(physicsLoc_.fieldTexel, 1.0f / static_cast<float>(kFieldWidth),
                    1.0f / static_cast<float>(fieldGridHeight_));
        glUniform1f(physicsLoc_.dt, dt_);
        glUniform1f(physicsLoc_.warm, physicsWarm_.Uniform());
        glUniform1f(physicsLoc_.inertia, inertia);
        glUniform1f(physicsLoc_.stage, static_cast<float>(stage));
        quad_.Draw();
    }
    physField_.Flip();
    springField_.Flip();
    physicsWarm_.AfterDraw();
}

void FXBase::RunInertiaLowPass(const FrameContext& frame) {
    ScopedPass pass(inertiaField_, inertiaProgram_, hostDrawFbo_, hostReadFbo_);
    ffglex::ScopedSamplerBinding physics(GL_TEXTURE0, physField_.Current().Texture());
    glUniform1f(inertiaLoc_.aspYX,
                static_cast<float>(frame.hostViewport[3]) / static_cast<float>(std::max(1, frame.hostViewport[2])));
    quad_.Draw();
}

}  // namespace fx
