// The motion field on the field grid, for effects: history, raw motion and
// luma of the current input against the previous frame. Its step reads the
// mask extraction texel for texel, as the mask's horizontal blurs do: it is
// drawn in their draw, which the mask field hands it.
#pragma once

#include "passkit/pass_program.h"
#include "passkit/pass_family.h"
#include "passkit/ping_pong.h"
#include "platform/pair_framebuffer.h"
#include "shaders/field_shaders.h"

namespace fx {

// Motion_Decay is the fade per 60 Hz frame; this is the fade for a step of dt.
float DecayPerFrame(float decay, float dt);

class MotionField final : public PassFamily {
public:
    MotionField() : PassFamily(diag::kFields) {}

    // The motion feature: effects that leave Motion_Sens to the framework.
    // `blurs` is the mask field's target of the horizontal blurs, drawn
    // together with the motion field's next side.
    void Enable(const ffglex::RenderTarget* blurs) {
        enabled_ = true;
        blurs_ = blurs;
    }
    bool IsEnabled() const override { return enabled_; }

    bool Compile(const ffglqs::Plugin& plugin, int step) override;
    bool ResizeGrid(const FieldGrid& grid) override;
    void ReleaseGridTargets() override;

    // The mask field's horizontal blurs of `extraction` along `dir` and the
    // motion field's step, in one draw; publishes frame.fields.motion.
    void DrawWithBlurs(FrameContext& frame, GLuint extraction, float dirX);
    // The step was drawn with the mask field's blurs.
    void Run(FrameContext& /*frame*/) override {}
    void Release() override;

private:
    struct BlurMotionProgram : PassProgram {
        BlurMotionProgram() : PassProgram(kBlurMotionFS, BlurMotionUnits::kList) {}
        ffglex::UniformVec2 dir{*this, "dir"}, fieldTexel{*this, "fieldTexel"};
        ffglex::UniformFloat sens{*this, "sens"}, decay{*this, "decay"}, warm{*this, "warm"};
    };

    bool enabled_ = false;
    const ffglex::RenderTarget* blurs_ = nullptr;
    BlurMotionProgram program_;
    PingPong field_;
    // The blurs' target with side s of the motion field, for one draw.
    ffglex::PairFramebuffer withBlurs_[2];
    WarmUp warm_;
};

}  // namespace fx
