// State: the effect's fxState drawn into a ping-pong pair that carries over
// from frame to frame, one or more iterations per frame, each reading what the
// one before wrote. Wiped when new and when the host clock pauses or jumps back.
#pragma once

#include "framework/effect_pass.h"
#include "framework/frame_rules.h"
#include "framework/pass_family.h"
#include "framework/ping_pong.h"

namespace fx {

class StatePass final : public PassFamily {
public:
    void Enable(float scale, int iterations);
    bool IsEnabled() const { return enabled_; }

    bool Compile(const ffglqs::Plugin& plugin, const std::string& text);
    // Reads frame.memory.pre; publishes frame.memory.state.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    bool EnsurePair(MemorySize size, const HostBinding& host);

    bool enabled_ = false;
    float scale_ = 1.0f;
    int iterations_ = 1;

    ffglex::Shader program_;
    EffectPassLocations loc_;
    struct {
        GLint stateIter = -1, stateTexel = -1, stateDt = -1, preTexel = -1;
    } stateLoc_;
    PingPong pair_;
    MemorySize size_;
    double lastTime_ = -1.0;
    float stateDt_ = 1.0f / 60.0f;
};

}  // namespace fx
