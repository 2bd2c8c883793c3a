#include "framework/physics_field.h"

#include "framework/field_pass.h"
#include "shaders/field_shaders.h"

#include <algorithm>

namespace fx {

bool PhysicsField::CompilePhysics() {
    if (!CompilePassProgram(physics_, kPhysicsFS, PhysicsUnits::kList)) return false;
    physicsLoc_.fieldTexel = physics_.Location("fieldTexel");
    physicsLoc_.dt = physics_.Location("dt");
    physicsLoc_.warm = physics_.Location("warm");
    physicsLoc_.inertia = physics_.Location("inertia");
    physicsLoc_.stage = physics_.Location("stage");
    return true;
}

bool PhysicsField::CompileInertia() {
    if (!CompilePassProgram(inertia_, kInertiaFS, InertiaUnits::kList)) return false;
    inertiaLoc_.aspYX = inertia_.Location("aspYX");
    return true;
}

bool PhysicsField::CreateGridTargets(const FrameContext& frame) {
    const int width = frame.grid.width, height = frame.grid.height;
    if (!physField_.side[0].Create(width, height, GL_RGBA16F) ||
        !springField_.side[0].Create(width, height, GL_RGBA16F))
        return false;
    if (inertiaFeature_ && !inertiaField_.Create(width, height, GL_RGBA16F)) return false;
    ClearToTransparent(physField_.side[0], frame.host);
    ClearToTransparent(springField_.side[0], frame.host);
    if (!physField_.side[1].Create(width, height, GL_RGBA16F) ||
        !springField_.side[1].Create(width, height, GL_RGBA16F))
        return false;
    ClearToTransparent(physField_.side[1], frame.host);
    ClearToTransparent(springField_.side[1], frame.host);
    warm_.Restart();
    return true;
}

void PhysicsField::ReleaseGridTargets() {
    physField_.Release();
    springField_.Release();
    inertiaField_.Release();
}

void PhysicsField::Run(FrameContext& frame) {
    // Both stages step from the same previous sides, so the spring velocity of
    // stage 0 and the displacement of stage 1 belong to one step.
    ffglex::RenderTarget* const outputs[2] = {&springField_.Next(), &physField_.Next()};
    for (int stage = 0; stage < 2; ++stage) {
        ScopedPass pass(*outputs[stage], physics_, frame.host);
        ffglex::ScopedSamplerBinding field(TextureUnit(PhysicsUnits::kField), frame.fields.mask);
        ffglex::ScopedSamplerBinding physics(TextureUnit(PhysicsUnits::kPhysics), physField_.Current().Texture());
        ffglex::ScopedSamplerBinding spring(TextureUnit(PhysicsUnits::kSpring), springField_.Current().Texture());
        glUniform2f(physicsLoc_.fieldTexel, frame.grid.TexelX(), frame.grid.TexelY());
        glUniform1f(physicsLoc_.dt, frame.dt);
        glUniform1f(physicsLoc_.warm, warm_.Uniform());
        glUniform1f(physicsLoc_.inertia, frame.inertia);
        glUniform1f(physicsLoc_.stage, static_cast<float>(stage));
        frame.quad->Draw();
    }
    physField_.Flip();
    springField_.Flip();
    warm_.AfterDraw();
    frame.fields.physics = physField_.Current().Texture();

    if (frame.bigOutput && inertiaField_.IsMade()) {
        if (frame.inertia > 0.0f) RunInertiaLowPass(frame);
        // The main pass binds it on every big-output frame, whatever Inertia is.
        frame.fields.inertia = inertiaField_.Texture();
    }
}

void PhysicsField::RunInertiaLowPass(const FrameContext& frame) {
    ScopedPass pass(inertiaField_, inertia_, frame.host);
    ffglex::ScopedSamplerBinding physics(TextureUnit(InertiaUnits::kPhysics), physField_.Current().Texture());
    const GLint* viewport = frame.host.viewport;
    glUniform1f(inertiaLoc_.aspYX, static_cast<float>(viewport[3]) / static_cast<float>(std::max(1, viewport[2])));
    frame.quad->Draw();
}

void PhysicsField::Release() {
    physics_.Release();
    inertia_.Release();
    ReleaseGridTargets();
}

}  // namespace fx
