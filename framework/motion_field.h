// The motion field on the field grid, for effects: history, raw motion and
// luma of the current input against the previous frame.
#pragma once

#include "passkit/pass_program.h"
#include "passkit/pass_family.h"
#include "passkit/ping_pong.h"
#include "shaders/field_shaders.h"

namespace fx {

// Motion_Decay is the fade per 60 Hz frame; this is the fade for a step of dt.
float DecayPerFrame(float decay, float dt);

class MotionField final : public PassFamily {
public:
    MotionField() : PassFamily(diag::kFields) {}

    // The motion feature: effects that leave Motion_Sens to the framework.
    void Enable() { enabled_ = true; }
    bool IsEnabled() const override { return enabled_; }

    bool Compile(const ffglqs::Plugin& plugin, int step) override;
    bool ResizeGrid(const FieldGrid& grid) override;
    void ReleaseGridTargets() override { field_.Release(); }

    // Reads the mask extraction (frame.fields.maskRaw), so it runs after the
    // mask field; publishes frame.fields.motion.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    struct MotionProgram : PassProgram {
        MotionProgram() : PassProgram(kMotionFS, MotionUnits::kList) {}
        ffglex::UniformVec2 fieldTexel{*this, "fieldTexel"};
        ffglex::UniformFloat sens{*this, "sens"}, decay{*this, "decay"}, warm{*this, "warm"};
    };

    bool enabled_ = false;
    MotionProgram program_;
    PingPong field_;
    WarmUp warm_;
};

}  // namespace fx
