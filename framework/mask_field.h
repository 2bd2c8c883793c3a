// The mask field: extraction from the current input, then the separable small
// and large blurs, the vertical ones drawn with the temporal smoothing into the
// mask field pair.
#pragma once

#include "framework/pass_family.h"
#include "framework/ping_pong.h"
#include "platform/render_target.h"
#include "platform/shader.h"

namespace fx {

class MaskField final : public PassFamily {
public:
    bool CompileExtraction();
    bool CompileBlur();
    bool CompileSmoothing();
    bool CreateGridTargets(const FrameContext& frame);
    void ReleaseGridTargets();
    // True while the grid targets the frame path checks are made.
    bool HasGridTargets() const { return fieldTarget_.IsMade() && blurTarget_.IsMade(); }

    // Publishes frame.fields.mask.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    struct ExtractionLocations {
        GLint maxUV = -1, fieldTexel = -1, maskMode = -1, lumaKey = -1;
    };
    struct BlurLocations {
        GLint dir = -1;
    };
    struct BlurSmoothLocations {
        GLint dir = -1, amin = -1, warm = -1;
    };

    ffglex::Shader extraction_, blur_, blurSmooth_;
    ExtractionLocations extractionLoc_;
    BlurLocations blurLoc_;
    BlurSmoothLocations blurSmoothLoc_;
    ffglex::RenderTarget fieldTarget_, blurTarget_;
    PingPong field_;
    WarmUp smoothingWarm_;
};

}  // namespace fx
