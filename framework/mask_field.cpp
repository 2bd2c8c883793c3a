// The mask field: extraction from the current input, the separable small and
// large blurs, and the temporal smoothing into the mask field pair.
#include "framework/field_pass.h"
#include "framework/frame_rules.h"
#include "framework/fx_base.h"
#include "shaders/field_shaders.h"

namespace fx {

bool FXBase::CompileMaskProgram() {
    if (!CompilePassProgram(maskProgram_, kMaskFS, {{"inputTexture", 0}})) return false;
    maskLoc_.maxUV = maskProgram_.Location("maxUV");
    maskLoc_.fieldTexel = maskProgram_.Location("fieldTexel");
    maskLoc_.maskMode = maskProgram_.Location("maskMode");
    maskLoc_.lumaKey = maskProgram_.Location("lumaKey");
    return true;
}

bool FXBase::CompileBlurProgram() {
    if (!CompilePassProgram(blurProgram_, kBlurFS, {{"src", 0}})) return false;
    blurLoc_.dir = blurProgram_.Location("dir");
    blurLoc_.passIndex = blurProgram_.Location("passIndex");
    return true;
}

bool FXBase::CompileSmoothingProgram() {
    if (!CompilePassProgram(smoothingProgram_, kFieldSmoothFS, {{"curTex", 0}, {"prevTex", 1}})) return false;
    smoothingLoc_.amin = smoothingProgram_.Location("amin");
    smoothingLoc_.warm = smoothingProgram_.Location("warm");
    return true;
}

void FXBase::RunMaskField(const FrameContext& frame) {
    const float texelX = 1.0f / static_cast<float>(kFieldWidth);
    const float texelY = 1.0f / static_cast<float>(fieldGridHeight_);

    {  // extraction: the input averaged over each field texel
        ScopedPass pass(fieldTarget_, maskProgram_, hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedSamplerBinding input(GL_TEXTURE0, currentInput_);
        glUniform2f(maskLoc_.maxUV, maxUV_[0], maxUV_[1]);
        glUniform2f(maskLoc_.fieldTexel, texelX, texelY);
        glUniform1f(maskLoc_.maskMode, static_cast<float>(frame.maskMode));
        glUniform1f(maskLoc_.lumaKey, frame.lumaKey);
        quad_.Draw();
    }
    {  // horizontal blur into the scratch target
        ScopedPass pass(blurTarget_, blurProgram_, hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedSamplerBinding source(GL_TEXTURE0, fieldTarget_.Texture());
        glUniform2f(blurLoc_.dir, texelX, 0.0f);
        glUniform1f(blurLoc_.passIndex, 0.0f);
        quad_.Draw();
    }
    {  // vertical blur back into the field target
        ScopedPass pass(fieldTarget_, blurProgram_, hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedSamplerBinding source(GL_TEXTURE0, blurTarget_.Texture());
        glUniform2f(blurLoc_.dir, 0.0f, texelY);
        glUniform1f(blurLoc_.passIndex, 1.0f);
        quad_.Draw();
    }
    {  // temporal smoothing; Edge_Smooth at (almost) 0 shows each new field as it is
        ScopedPass pass(maskField_.Next(), smoothingProgram_, hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedSamplerBinding current(GL_TEXTURE0, fieldTarget_.Texture());
        ffglex::ScopedSamplerBinding previous(GL_TEXTURE1, maskField_.Current().Texture());
        glUniform1f(smoothingLoc_.amin, frame.edgeSmooth > 0.001f ? frame.amin : 1.0f);
        glUniform1f(smoothingLoc_.warm, fieldSmoothWarm_.Uniform());
        quad_.Draw();
    }
    maskField_.Flip();
    fieldSmoothWarm_.AfterDraw();
}

}  // namespace fx
