// The pre-pass: the effect's fxPre drawn once per frame into a smaller target,
// for the smooth, expensive part of a look; the main pass and the state pass
// read it as preTex.
#pragma once

#include "framework/effect_pass.h"
#include "framework/frame_rules.h"
#include "passkit/pass_family.h"
#include "platform/render_target.h"

#include <string>
#include <utility>

namespace fx {

class PrePass final : public PassFamily {
public:
    PrePass() : PassFamily(diag::kPre) {}

    // A fixed size (both sides above 0) replaces the size rule and stores 32-bit floats.
    void Enable(float scale, int maxArea, MemorySize fixedSize);
    bool IsEnabled() const override { return enabled_; }

    // The assembled pre-pass text, given before GL initialisation.
    void SetText(std::string text) { text_ = std::move(text); }
    const std::string& Text() const { return text_; }
    bool Compile(const ffglqs::Plugin& plugin, int step) override;
    // Publishes frame.memory.pre when its target exists.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    bool enabled_ = false;
    float scale_ = 0.5f;
    int maxArea_ = 1036800;  // 1440 x 720
    MemorySize fixed_;

    struct PreProgram : EffectPassProgram {
        ffglex::UniformVec2 preTexel{*this, "preTexel"};
    };

    std::string text_;
    PreProgram program_;
    ffglex::RenderTarget target_;
    MemorySize size_;
};

}  // namespace fx
