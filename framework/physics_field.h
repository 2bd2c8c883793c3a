// The physics field: body velocity by optical flow on the smoothed mask field
// and the damped spring its acceleration drives; with generic inertia also the
// once-per-frame shift the wrapper reads: the low-passed spring displacement,
// its slope limited so that the displaced picture never folds.
#pragma once

#include "passkit/pass_program.h"
#include "passkit/pass_family.h"
#include "passkit/ping_pong.h"
#include "platform/pair_framebuffer.h"
#include "platform/render_target.h"
#include "shaders/field_shaders.h"

namespace fx {

class PhysicsField final : public PassFamily {
public:
    enum CompileStep { kPhysics, kInertia };

    PhysicsField() : PassFamily(diag::kFields) {}

    // Generic inertia: the effect leaves the displacement to the wrapper, so
    // the inertia field exists.
    void EnableInertiaField() { inertiaFeature_ = true; }
    // Studio switch: in frames with Studio 3D on, the step also writes the
    // studio grid the wrapper's look reads.
    void EnableStudioField() { studioFeature_ = true; }

    bool Compile(const ffglqs::Plugin& plugin, int step) override;
    bool ResizeGrid(const FieldGrid& grid) override;
    void ReleaseGridTargets() override;

    // Reads frame.fields.mask; publishes frame.fields.physics, .inertia and,
    // while Studio 3D is on, .studioLight and .studioSlope.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    struct TapsProgram : PassProgram {
        TapsProgram() : PassProgram(kSignalTapsFS, SignalTapsUnits::kList) {}
        ffglex::UniformVec2 fieldTexel{*this, "fieldTexel"};
        ffglex::UniformFloat pad{*this, "pad"};
    };
    struct StepProgram : PassProgram {
        explicit StepProgram(const char* text) : PassProgram(text, PhysicsUnits::kList) {}
        ffglex::UniformVec2 fieldTexel{*this, "fieldTexel"}, tapScale{*this, "tapScale"},
            tapOffset{*this, "tapOffset"};
        ffglex::UniformFloat dt{*this, "dt"}, warm{*this, "warm"}, inertia{*this, "inertia"};
    };
    struct InertiaProgram : PassProgram {
        InertiaProgram() : PassProgram(kInertiaFS, InertiaUnits::kList) {}
        ffglex::UniformFloat aspYX{*this, "aspYX"}, inertia{*this, "inertia"};
        ffglex::UniformInt gridWidth{*this, "gridWidth"}, gridHeight{*this, "gridHeight"},
            rowLength{*this, "rowLength"};
    };
    struct ShiftSlopeProgram : PassProgram {
        ShiftSlopeProgram() : PassProgram(kShiftSlopeFS, ShiftSlopeUnits::kList) {}
        ffglex::UniformVec2 along{*this, "along"};
        ffglex::UniformInt reach{*this, "reach"};
        ffglex::UniformFloat rise{*this, "rise"}, aspYX{*this, "aspYX"}, last{*this, "last"};
        ffglex::UniformInt gridWidth{*this, "gridWidth"}, gridHeight{*this, "gridHeight"},
            rowLength{*this, "rowLength"};
    };

    void RunSignalTaps(const FrameContext& frame);
    void RunInertiaLowPass(const FrameContext& frame);

    bool inertiaFeature_ = false, studioFeature_ = false;
    TapsProgram taps_;
    struct StudioStepProgram : StepProgram {
        StudioStepProgram() : StepProgram(kPhysicsStudioFS) {}
        ffglex::UniformFloat relief{*this, "relief"};
    };
    StepProgram physics_{kPhysicsFS};
    StudioStepProgram physicsStudio_;
    InertiaProgram inertia_;
    ShiftSlopeProgram shiftSlope_;
    PingPong physField_, springField_;
    // Side s of both pairs, written by one draw.
    ffglex::PairFramebuffer step_[2];
    // The same with the studio grid (studio switch).
    ffglex::PairFramebuffer studioStep_[2];
    ffglex::RenderTarget studioLight_, studioSlope_;
    // The signal's gradient and change per field texel, with a border.
    ffglex::RenderTarget tapsField_;
    // The shift the wrapper applies, on a quarter of the field grid: smooth at
    // the low-pass disc's scale, so a quarter of the texels holds it. Before
    // the limit on its slope along columns it is in inertiaRows_.
    ffglex::RenderTarget inertiaField_, inertiaRows_;
    // The low-passed shift before either limit, the grid row after row in
    // rows of InertiaStripRow texels: more tiles than the grid, more threads.
    ffglex::RenderTarget inertiaStrip_;
    WarmUp warm_;
};

}  // namespace fx
