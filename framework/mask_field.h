// The mask field: extraction from the current input, then the separable small
// and large blurs, the vertical ones drawn with the temporal smoothing into the
// mask field pair.
#pragma once

#include "passkit/pass_program.h"
#include "passkit/pass_family.h"
#include "passkit/ping_pong.h"
#include "platform/render_target.h"
#include "shaders/field_shaders.h"

namespace fx {

class MotionField;

class MaskField final : public PassFamily {
public:
    enum CompileStep { kExtraction, kBlur, kSmoothing };

    MaskField() : PassFamily(diag::kFields) {}

    bool Compile(const ffglqs::Plugin& plugin, int step) override;
    bool ResizeGrid(const FieldGrid& grid) override;
    void ReleaseGridTargets() override;
    // True while the grid targets the frame path checks are made.
    bool HasGridTargets() const { return fieldTarget_.IsMade() && blurTarget_.IsMade(); }

    // The motion field, drawn in the horizontal blurs' draw (motion feature).
    void DrawMotionWithBlurs(MotionField* motion) { motion_ = motion; }
    const ffglex::RenderTarget& BlurTarget() const { return blurTarget_; }

    // Publishes frame.fields.mask, and with the motion field .motion.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    struct ExtractionProgram : PassProgram {
        ExtractionProgram() : PassProgram(kMaskFS, MaskUnits::kList) {}
        ffglex::UniformVec2 maxUV{*this, "maxUV"}, fieldTexel{*this, "fieldTexel"};
        ffglex::UniformFloat maskMode{*this, "maskMode"}, lumaKey{*this, "lumaKey"};
    };
    struct BlurProgram : PassProgram {
        BlurProgram() : PassProgram(kBlurFS, BlurUnits::kList) {}
        ffglex::UniformVec2 dir{*this, "dir"};
    };
    struct BlurSmoothProgram : PassProgram {
        BlurSmoothProgram() : PassProgram(kBlurSmoothFS, BlurSmoothUnits::kList) {}
        ffglex::UniformVec2 dir{*this, "dir"};
        ffglex::UniformFloat amin{*this, "amin"}, warm{*this, "warm"};
    };

    MotionField* motion_ = nullptr;
    ExtractionProgram extraction_;
    BlurProgram blur_;
    BlurSmoothProgram blurSmooth_;
    ffglex::RenderTarget fieldTarget_, blurTarget_;
    PingPong field_;
    WarmUp smoothingWarm_;
};

}  // namespace fx
