// Echoes: up to four past frames of the current input at reduced size, in a
// ring that captures one frame per interval and refills completely when it is
// new or the host clock jumps; published newest first with their ages.
#pragma once

#include "passkit/pass_program.h"
#include "framework/frame_rules.h"
#include "passkit/pass_family.h"
#include "platform/render_target.h"
#include "shaders/memory_shaders.h"

namespace fx {

class EchoHistory final : public PassFamily {
public:
    static constexpr int kMaxEchoes = 4;

    EchoHistory() : PassFamily(diag::kHist) {}

    // `count` is kept within 0..4 (0: off): the ring has four targets and four samplers.
    void Enable(int count, float scale, float interval);
    bool IsEnabled() const override { return count_ > 0; }

    bool Compile(const ffglqs::Plugin& plugin, int step) override;
    // Captures into the ring; publishes frame.memory's echoes.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    bool EnsureTargets(MemorySize size);
    void Capture(const ffglex::RenderTarget& target, const FrameContext& frame);

    int count_ = 0;
    float scale_ = 0.5f;
    float interval_ = 0.1f;

    struct CopyProgram : PassProgram {
        CopyProgram() : PassProgram(kEchoCopyFS, EchoCopyUnits::kList) {}
        ffglex::UniformVec2 maxUV{*this, "maxUV"};
    };

    CopyProgram copy_;
    ffglex::RenderTarget targets_[kMaxEchoes];
    MemorySize size_;
    double captureTime_[kMaxEchoes] = {0.0, 0.0, 0.0, 0.0};
    int next_ = 0;
    double lastCapture_ = -1.0;
};

}  // namespace fx
