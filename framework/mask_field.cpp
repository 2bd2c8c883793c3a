#include "framework/mask_field.h"

#include "framework/field_pass.h"
#include "shaders/field_shaders.h"

namespace fx {

bool MaskField::CompileExtraction() {
    if (!CompilePassProgram(extraction_, kMaskFS, MaskUnits::kList)) return false;
    extractionLoc_.maxUV = extraction_.Location("maxUV");
    extractionLoc_.fieldTexel = extraction_.Location("fieldTexel");
    extractionLoc_.maskMode = extraction_.Location("maskMode");
    extractionLoc_.lumaKey = extraction_.Location("lumaKey");
    return true;
}

bool MaskField::CompileBlur() {
    if (!CompilePassProgram(blur_, kBlurFS, BlurUnits::kList)) return false;
    blurLoc_.dir = blur_.Location("dir");
    return true;
}

bool MaskField::CompileSmoothing() {
    if (!CompilePassProgram(blurSmooth_, kBlurSmoothFS, BlurSmoothUnits::kList)) return false;
    blurSmoothLoc_.dir = blurSmooth_.Location("dir");
    blurSmoothLoc_.amin = blurSmooth_.Location("amin");
    blurSmoothLoc_.warm = blurSmooth_.Location("warm");
    return true;
}

bool MaskField::CreateGridTargets(const FrameContext& frame) {
    const int width = frame.grid.width, height = frame.grid.height;
    if (!fieldTarget_.Create(width, height, GL_RGBA16F) || !blurTarget_.Create(width, height, GL_RGBA16F) ||
        !field_.side[0].Create(width, height, GL_RGBA16F) || !field_.side[1].Create(width, height, GL_RGBA16F))
        return false;
    smoothingWarm_.Restart();
    return true;
}

void MaskField::ReleaseGridTargets() {
    fieldTarget_.Release();
    blurTarget_.Release();
    field_.Release();
}

void MaskField::Run(FrameContext& frame) {
    const float texelX = frame.grid.TexelX();
    const float texelY = frame.grid.TexelY();
    const ffglex::ScreenQuad& quad = *frame.quad;

    {  // extraction: the input averaged over each field texel
        ScopedPass pass(fieldTarget_, extraction_, frame.host);
        ffglex::ScopedSamplerBinding input(TextureUnit(MaskUnits::kInput), frame.currentInput);
        glUniform2f(extractionLoc_.maxUV, frame.maxUV[0], frame.maxUV[1]);
        glUniform2f(extractionLoc_.fieldTexel, texelX, texelY);
        glUniform1f(extractionLoc_.maskMode, static_cast<float>(frame.maskMode));
        glUniform1f(extractionLoc_.lumaKey, frame.lumaKey);
        quad.Draw();
    }
    {  // horizontal blurs into the scratch target
        ScopedPass pass(blurTarget_, blur_, frame.host);
        ffglex::ScopedSamplerBinding source(TextureUnit(BlurUnits::kSource), fieldTarget_.Texture());
        glUniform2f(blurLoc_.dir, texelX, 0.0f);
        quad.Draw();
    }
    {  // vertical blurs and the temporal smoothing into the field pair; Edge_Smooth
       // at (almost) 0 shows each new field as it is
        ScopedPass pass(field_.Next(), blurSmooth_, frame.host);
        ffglex::ScopedSamplerBinding source(TextureUnit(BlurSmoothUnits::kSource), blurTarget_.Texture());
        ffglex::ScopedSamplerBinding previous(TextureUnit(BlurSmoothUnits::kPrevious), field_.Current().Texture());
        glUniform2f(blurSmoothLoc_.dir, 0.0f, texelY);
        glUniform1f(blurSmoothLoc_.amin, frame.edgeSmooth > 0.001f ? frame.amin : 1.0f);
        glUniform1f(blurSmoothLoc_.warm, smoothingWarm_.Uniform());
        quad.Draw();
    }
    field_.Flip();
    smoothingWarm_.AfterDraw();
    frame.fields.mask = field_.Current().Texture();
    frame.fields.maskRaw = fieldTarget_.Texture();  // the blurs read it and leave it as it is
}

void MaskField::Release() {
    extraction_.Release();
    blur_.Release();
    blurSmooth_.Release();
    ReleaseGridTargets();
}

}  // namespace fx
