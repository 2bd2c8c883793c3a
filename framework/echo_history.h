// Echoes: up to four past frames of the current input at reduced size, in a
// ring that captures one frame per interval and refills completely when it is
// new or the host clock jumps; published newest first with their ages.
#pragma once

#include "framework/frame_rules.h"
#include "framework/pass_family.h"
#include "platform/render_target.h"
#include "platform/shader.h"

namespace fx {

class EchoHistory final : public PassFamily {
public:
    static constexpr int kMaxEchoes = 4;

    // `count` is kept within 0..4 (0: off): the ring has four targets and four samplers.
    void Enable(int count, float scale, float interval);
    bool IsEnabled() const { return count_ > 0; }

    bool Compile();
    // Captures into the ring; publishes frame.memory's echoes.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    bool EnsureTargets(MemorySize size);
    void Capture(const ffglex::RenderTarget& target, const FrameContext& frame);

    int count_ = 0;
    float scale_ = 0.5f;
    float interval_ = 0.1f;

    ffglex::Shader copy_;
    GLint maxUVLocation_ = -1;
    ffglex::RenderTarget targets_[kMaxEchoes];
    MemorySize size_;
    double captureTime_[kMaxEchoes] = {0.0, 0.0, 0.0, 0.0};
    int next_ = 0;
    double lastCapture_ = -1.0;
};

}  // namespace fx
