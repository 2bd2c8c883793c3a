#include "framework/physics_field.h"

#include "framework/field_pass.h"
#include "framework/frame_rules.h"
#include "shaders/field_shaders.h"

#include <algorithm>

namespace fx {

bool PhysicsField::CompilePhysics() {
    if (!CompilePassProgram(taps_, kSignalTapsFS, SignalTapsUnits::kList)) return false;
    tapsLoc_.fieldTexel = taps_.Location("fieldTexel");
    tapsLoc_.pad = taps_.Location("pad");
    if (!CompilePassProgram(physics_, kPhysicsFS, PhysicsUnits::kList)) return false;
    physicsLoc_.fieldTexel = physics_.Location("fieldTexel");
    physicsLoc_.tapScale = physics_.Location("tapScale");
    physicsLoc_.tapOffset = physics_.Location("tapOffset");
    physicsLoc_.dt = physics_.Location("dt");
    physicsLoc_.warm = physics_.Location("warm");
    physicsLoc_.inertia = physics_.Location("inertia");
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
    if (inertiaFeature_ && !inertiaField_.Create(InertiaFieldSide(width), InertiaFieldSide(height), GL_RGBA16F))
        return false;
    ClearToTransparent(physField_.side[0], frame.host);
    ClearToTransparent(springField_.side[0], frame.host);
    if (!physField_.side[1].Create(width, height, GL_RGBA16F) ||
        !springField_.side[1].Create(width, height, GL_RGBA16F))
        return false;
    ClearToTransparent(physField_.side[1], frame.host);
    ClearToTransparent(springField_.side[1], frame.host);
    // Fully drawn every frame before it is read: no clear.
    if (!tapsField_.Create(width + 2 * kSignalTapsPad, height + 2 * kSignalTapsPad, GL_RGBA32F)) return false;
    for (int side = 0; side < 2; ++side)
        if (!step_[side].Create(springField_.side[side], physField_.side[side])) return false;
    warm_.Restart();
    return true;
}

void PhysicsField::ReleaseGridTargets() {
    for (ffglex::PairFramebuffer& step : step_) step.Release();
    tapsField_.Release();
    physField_.Release();
    springField_.Release();
    inertiaField_.Release();
}

void PhysicsField::Run(FrameContext& frame) {
    RunSignalTaps(frame);
    {
        // One step from the previous sides into the next side of both pairs.
        const ffglex::PairFramebuffer& step = step_[physField_.index ^ 1];
        ScopedPass pass(step.Framebuffer(), step.Width(), step.Height(), physics_, frame.host);
        ffglex::ScopedSamplerBinding field(TextureUnit(PhysicsUnits::kField), frame.fields.mask);
        ffglex::ScopedSamplerBinding physics(TextureUnit(PhysicsUnits::kPhysics), physField_.Current().Texture());
        ffglex::ScopedSamplerBinding spring(TextureUnit(PhysicsUnits::kSpring), springField_.Current().Texture());
        ffglex::ScopedSamplerBinding taps(TextureUnit(PhysicsUnits::kTaps), tapsField_.Texture());
        const float padX = static_cast<float>(kSignalTapsPad) / static_cast<float>(tapsField_.Width());
        const float padY = static_cast<float>(kSignalTapsPad) / static_cast<float>(tapsField_.Height());
        glUniform2f(physicsLoc_.fieldTexel, frame.grid.TexelX(), frame.grid.TexelY());
        glUniform2f(physicsLoc_.tapScale, 1.0f - 2.0f * padX, 1.0f - 2.0f * padY);
        glUniform2f(physicsLoc_.tapOffset, padX, padY);
        glUniform1f(physicsLoc_.dt, frame.dt);
        glUniform1f(physicsLoc_.warm, warm_.Uniform());
        glUniform1f(physicsLoc_.inertia, frame.inertia);
        frame.quad->Draw();
    }
    physField_.Flip();
    springField_.Flip();
    warm_.AfterDraw();
    frame.fields.physics = physField_.Current().Texture();

    if (inertiaField_.IsMade()) {
        // With Inertia 0 the wrapper displaces nothing and never reads it.
        if (frame.inertia > 0.0f) RunInertiaLowPass(frame);
        frame.fields.inertia = inertiaField_.Texture();
    }
}

void PhysicsField::RunSignalTaps(const FrameContext& frame) {
    ScopedPass pass(tapsField_, taps_, frame.host);
    ffglex::ScopedSamplerBinding field(TextureUnit(SignalTapsUnits::kField), frame.fields.mask);
    ffglex::ScopedSamplerBinding spring(TextureUnit(SignalTapsUnits::kSpring), springField_.Current().Texture());
    glUniform2f(tapsLoc_.fieldTexel, frame.grid.TexelX(), frame.grid.TexelY());
    glUniform1f(tapsLoc_.pad, static_cast<float>(kSignalTapsPad));
    frame.quad->Draw();
}

void PhysicsField::RunInertiaLowPass(const FrameContext& frame) {
    ScopedPass pass(inertiaField_, inertia_, frame.host);
    ffglex::ScopedSamplerBinding physics(TextureUnit(InertiaUnits::kPhysics), physField_.Current().Texture());
    const GLint* viewport = frame.host.viewport;
    glUniform1f(inertiaLoc_.aspYX, static_cast<float>(viewport[3]) / static_cast<float>(std::max(1, viewport[2])));
    frame.quad->Draw();
}

void PhysicsField::Release() {
    taps_.Release();
    physics_.Release();
    inertia_.Release();
    ReleaseGridTargets();
}

}  // namespace fx
