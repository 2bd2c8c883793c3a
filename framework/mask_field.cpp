#include "framework/mask_field.h"

#include "framework/motion_field.h"

namespace fx {

bool MaskField::Compile(const ffglqs::Plugin& /*plugin*/, int step) {
    switch (step) {
        case kExtraction: return extraction_.Compile();
        case kBlur: return blur_.Compile();
        default: return blurSmooth_.Compile();
    }
}

bool MaskField::ResizeGrid(const FieldGrid& grid) {
    const int width = grid.width, height = grid.height;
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
    const float texelX = frame.in.grid.TexelX();
    const float texelY = frame.in.grid.TexelY();
    const ffglex::ScreenQuad& quad = *frame.in.quad;

    // extraction: the input averaged over each field texel
    BeginPass(fieldTarget_, extraction_);
    extraction_.Bind(MaskUnits::kInput, frame.currentInput);
    extraction_.maxUV.Set(frame.in.maxUV);
    extraction_.fieldTexel.Set(texelX, texelY);
    extraction_.maskMode.Set(static_cast<float>(frame.in.maskMode));
    extraction_.lumaKey.Set(frame.in.lumaKey);
    quad.Draw();

    // horizontal blurs into the scratch target, with the motion field's step
    // when there is one: both read the extraction texel for texel
    if (motion_) {
        motion_->DrawWithBlurs(frame, fieldTarget_.Texture(), texelX);
    } else {
        BeginPass(blurTarget_, blur_);
        blur_.Bind(BlurUnits::kSource, fieldTarget_.Texture());
        blur_.dir.Set(texelX, 0.0f);
        quad.Draw();
    }

    // vertical blurs and the temporal smoothing into the field pair; Edge_Smooth
    // at (almost) 0 shows each new field as it is
    BeginPass(field_.Next(), blurSmooth_);
    blurSmooth_.Bind(BlurSmoothUnits::kSource, blurTarget_.Texture());
    blurSmooth_.Bind(BlurSmoothUnits::kPrevious, field_.Current().Texture());
    blurSmooth_.dir.Set(0.0f, texelY);
    blurSmooth_.amin.Set(frame.in.edgeSmooth > 0.001f ? frame.in.amin : 1.0f);
    blurSmooth_.warm.Set(smoothingWarm_.Uniform());
    quad.Draw();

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
