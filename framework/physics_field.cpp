/*
 * Steps the spring and physics pairs once per Run on the field grid, driven by the mask field. Run
 * first draws the padded signal taps from the mask and the current spring side; one further draw
 * then reads the current sides and writes the next side of both pairs, along with the studio light
 * and slope when that look is on. After the flip the new physics side feeds the inertia passes.
 * The mask field has to be published, and the targets made by ResizeGrid, before Run.
 */
#include "framework/physics_field.h"

#include "framework/frame_rules.h"

#include <algorithm>

namespace fx {

bool PhysicsField::Compile(const ffglqs::Plugin& /*plugin*/, int step) {
    if (step == kInertia) return !inertiaFeature_ || (inertia_.Compile() && shiftSlope_.Compile());
    return taps_.Compile() && physics_.Compile() && (!studioFeature_ || physicsStudio_.Compile());
}

bool PhysicsField::ResizeGrid(const FieldGrid& grid) {
    const int width = grid.width, height = grid.height;
    if (!physField_.side[0].Create(width, height, GL_RGBA16F) ||
        !springField_.side[0].Create(width, height, GL_RGBA16F))
        return false;
    if (inertiaFeature_) {
        const int w = InertiaFieldSide(width), h = InertiaFieldSide(height);
        // The strip holds the w * h texels of the inertia grid in rows of `row` texels, its height
        // rounded up: 100 texels in rows of 32 would need (100 + 31) / 32 = 4 rows.
        const int row = InertiaStripRow(w * h);
        if (!inertiaField_.Create(w, h, GL_RGBA16F) || !inertiaRows_.Create(w, h, GL_RGBA16F) ||
            !inertiaStrip_.Create(row, (w * h + row - 1) / row, GL_RGBA16F))
            return false;
    }
    // Cleared because the first step reads the current side as its previous state before any draw
    // has filled it.
    ClearToTransparent(physField_.side[0]);
    ClearToTransparent(springField_.side[0]);
    if (!physField_.side[1].Create(width, height, GL_RGBA16F) ||
        !springField_.side[1].Create(width, height, GL_RGBA16F))
        return false;
    ClearToTransparent(physField_.side[1]);
    ClearToTransparent(springField_.side[1]);
    // Fully drawn every frame before it is read: no clear.
    if (!tapsField_.Create(width + 2 * kSignalTapsPad, height + 2 * kSignalTapsPad, GL_RGBA32F)) return false;
    for (int side = 0; side < 2; ++side)
        if (!step_[side].Create(springField_.side[side], physField_.side[side])) return false;
    // Fully drawn in every frame that reads them: no clear.
    if (studioFeature_) {
        if (!studioLight_.Create(width, height, GL_RGBA16F) || !studioSlope_.Create(width, height, GL_RGBA32F))
            return false;
        // Both studio framebuffers share the one light and slope target, as no step here reads
        // their previous content; just the spring and physics sides alternate.
        for (int side = 0; side < 2; ++side) {
            const ffglex::RenderTarget* const all[4] = {&springField_.side[side], &physField_.side[side],
                                                        &studioLight_, &studioSlope_};
            if (!studioStep_[side].Create(all, 4)) return false;
        }
    }
    warm_.Restart();
    return true;
}

void PhysicsField::ReleaseGridTargets() {
    for (ffglex::PairFramebuffer& step : step_) step.Release();
    for (ffglex::PairFramebuffer& step : studioStep_) step.Release();
    studioLight_.Release();
    studioSlope_.Release();
    tapsField_.Release();
    physField_.Release();
    springField_.Release();
    inertiaField_.Release();
    inertiaRows_.Release();
    inertiaStrip_.Release();
}

void PhysicsField::Run(FrameContext& frame) {
    RunSignalTaps(frame);
    // One step from the previous sides into the next side of both pairs; the
    // studio grid, which reads the same mask field, in the same draw.
    const bool studio = studioFeature_ && frame.in.studio > 0.001f;
    // Both pairs flip together, so the physics index picks the spring side as well; flipping just
    // one would join a new state to an old one. Writing the side that is not current also keeps a
    // texture from being source and target of the same draw.
    const int next = physField_.index ^ 1;
    const ffglex::PairFramebuffer& step = studio ? studioStep_[next] : step_[next];
    const StepProgram& program = studio ? physicsStudio_ : physics_;
    BeginPass(step.Framebuffer(), step.Width(), step.Height(), program);
    program.Bind(PhysicsUnits::kField, frame.fields.mask);
    program.Bind(PhysicsUnits::kPhysics, physField_.Current().Texture());
    program.Bind(PhysicsUnits::kSpring, springField_.Current().Texture());
    program.Bind(PhysicsUnits::kTaps, tapsField_.Texture());
    // The pad's share of the taps target, which is larger than the grid by one pad on each side.
    // With a pad of 2 on a 96 texel grid, padX would be 2 / 100 = 0.02, the scale 0.96 and the
    // offset 0.02, which takes 0..1 to 0.02..0.98, the part inside the border.
    const float padX = static_cast<float>(kSignalTapsPad) / static_cast<float>(tapsField_.Width());
    const float padY = static_cast<float>(kSignalTapsPad) / static_cast<float>(tapsField_.Height());
    program.fieldTexel.Set(frame.in.grid.TexelX(), frame.in.grid.TexelY());
    program.tapScale.Set(1.0f - 2.0f * padX, 1.0f - 2.0f * padY);
    program.tapOffset.Set(padX, padY);
    program.dt.Set(frame.in.dt);
    program.warm.Set(warm_.Uniform());
    program.inertia.Set(frame.in.inertia);
    if (studio) physicsStudio_.relief.Set(frame.in.studio * 0.9f);  // the wrapper's
    frame.in.quad->Draw();
    physField_.Flip();
    springField_.Flip();
    warm_.AfterDraw();
    frame.fields.physics = physField_.Current().Texture();
    if (studio) {
        frame.fields.studioLight = studioLight_.Texture();
        frame.fields.studioSlope = studioSlope_.Texture();
    }

    // ResizeGrid makes this target only with the inertia feature, so without it fields.inertia is
    // left alone.
    if (inertiaField_.IsMade()) {
        // With Inertia 0 the wrapper displaces nothing and never reads it.
        if (frame.in.inertia > 0.0f) RunInertiaLowPass(frame);
        frame.fields.inertia = inertiaField_.Texture();
    }
}

void PhysicsField::RunSignalTaps(const FrameContext& frame) {
    // Reads the spring side that the coming step starts from, so it has to be drawn before Run
    // flips the pairs.
    BeginPass(tapsField_, taps_);
    taps_.Bind(SignalTapsUnits::kField, frame.fields.mask);
    taps_.Bind(SignalTapsUnits::kSpring, springField_.Current().Texture());
    taps_.fieldTexel.Set(frame.in.grid.TexelX(), frame.in.grid.TexelY());
    taps_.pad.Set(static_cast<float>(kSignalTapsPad));
    frame.in.quad->Draw();
}

void PhysicsField::RunInertiaLowPass(const FrameContext& frame) {
    const GLint* viewport = frame.in.host.viewport;
    // Height over width, 0.5625 for 1920 x 1080; the max keeps a zero width from dividing by zero.
    const float aspYX = static_cast<float>(viewport[3]) / static_cast<float>(std::max(1, viewport[2]));
    // The shift into the strip, then its slope limited along rows into
    // inertiaRows_, then along columns into the inertia field.
    const int gridWidth = inertiaField_.Width(), gridHeight = inertiaField_.Height();
    BeginPass(inertiaStrip_, inertia_);
    inertia_.Bind(InertiaUnits::kPhysics, physField_.Current().Texture());
    inertia_.aspYX.Set(aspYX);
    inertia_.inertia.Set(frame.in.inertia);
    inertia_.gridWidth.Set(gridWidth);
    inertia_.gridHeight.Set(gridHeight);
    inertia_.rowLength.Set(inertiaStrip_.Width());
    frame.in.quad->Draw();

    const ShiftSlopeRun runs[2] = {ShiftSlopeAlongRows(inertiaField_.Width(), aspYX, frame.in.inertia),
                                   ShiftSlopeAlongColumns(inertiaField_.Height(), aspYX, frame.in.inertia)};
    const ffglex::RenderTarget* from[2] = {&inertiaStrip_, &inertiaRows_};
    const ffglex::RenderTarget* to[2] = {&inertiaRows_, &inertiaField_};
    for (int pass = 0; pass < 2; ++pass) {
        BeginPass(*to[pass], shiftSlope_);
        shiftSlope_.Bind(ShiftSlopeUnits::kShift, from[pass]->Texture());
        shiftSlope_.along.Set(pass == 0 ? 1.0f : 0.0f, pass == 0 ? 0.0f : 1.0f);
        shiftSlope_.reach.Set(runs[pass].reach);
        shiftSlope_.rise.Set(runs[pass].rise);
        shiftSlope_.aspYX.Set(aspYX);
        shiftSlope_.last.Set(pass == 1 ? 1.0f : 0.0f);
        shiftSlope_.gridWidth.Set(gridWidth);
        shiftSlope_.gridHeight.Set(gridHeight);
        // The first pass reads the strip, whose rows do not follow the grid's, and needs its row
        // length; the second reads inertiaRows_, which has the grid's own size, and gets 0.
        shiftSlope_.rowLength.Set(pass == 0 ? inertiaStrip_.Width() : 0);
        frame.in.quad->Draw();
    }
}

void PhysicsField::Release() {
    taps_.Release();
    physics_.Release();
    physicsStudio_.Release();
    inertia_.Release();
    shiftSlope_.Release();
    ReleaseGridTargets();
}

}  // namespace fx
