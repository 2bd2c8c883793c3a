// State: the effect's fxState drawn into a ping-pong pair that carries over
// from frame to frame, one or more iterations per frame, each reading what the
// one before wrote. Wiped when new and when the host clock pauses or jumps back.
#pragma once

#include "framework/effect_pass.h"
#include "framework/frame_rules.h"
#include "passkit/pass_family.h"
#include "passkit/ping_pong.h"

#include <string>
#include <utility>

namespace fx {

class StatePass final : public PassFamily {
public:
    StatePass() : PassFamily(diag::kState) {}

    void Enable(float scale, int iterations);
    bool IsEnabled() const override { return enabled_; }

    // The assembled state text, given before GL initialisation.
    void SetText(std::string text) { text_ = std::move(text); }
    const std::string& Text() const { return text_; }
    bool Compile(const ffglqs::Plugin& plugin, int step) override;
    // Reads frame.memory.pre; publishes frame.memory.state.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    bool EnsurePair(MemorySize size);

    bool enabled_ = false;
    float scale_ = 1.0f;
    int iterations_ = 1;

    struct StateProgram : EffectPassProgram {
        ffglex::UniformInt stateIter{*this, "stateIter"};
        ffglex::UniformVec2 stateTexel{*this, "stateTexel"}, preTexel{*this, "preTexel"};
        ffglex::UniformFloat stateDt{*this, "stateDt"};
    };

    std::string text_;
    StateProgram program_;
    PingPong pair_;
    MemorySize size_;
    double lastTime_ = -1.0;
    float stateDt_ = 1.0f / 60.0f;
};

}  // namespace fx
