// The motion field on the field grid, for effects: history, raw motion and
// luma of the current input against the previous frame.
#pragma once

#include "framework/pass_family.h"
#include "framework/ping_pong.h"
#include "platform/shader.h"

namespace fx {

// Motion_Decay is the fade per 60 Hz frame; this is the fade for a step of dt.
float DecayPerFrame(float decay, float dt);

class MotionField final : public PassFamily {
public:
    bool Compile();
    bool CreateGridTargets(const FrameContext& frame);
    void ReleaseGridTargets() { field_.Release(); }

    // Reads the mask extraction (frame.fields.maskRaw), so it runs after the
    // mask field; publishes frame.fields.motion.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    struct Locations {
        GLint fieldTexel = -1, sens = -1, decay = -1, warm = -1;
    };

    ffglex::Shader program_;
    Locations loc_;
    PingPong field_;
    WarmUp warm_;
};

}  // namespace fx
