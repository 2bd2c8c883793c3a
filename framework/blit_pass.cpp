#include "framework/blit_pass.h"

#include "framework/field_pass.h"
#include "shaders/pass_shaders.h"

namespace fx {

const ffglex::RenderTarget* BlitPass::Destination(const FrameContext& frame) {
    if (!CompileOnFirstUse(program_, kBlitFS, BlitUnits::kList) || !slot_.Acquire(frame.renderWidth, frame.renderHeight)) return nullptr;
    return slot_.Target();
}

void BlitPass::Run(FrameContext& frame) {
    frame.host.RestoreViewport();
    ffglex::ScopedShaderBinding program(program_.Name());
    ffglex::ScopedSamplerBinding source(TextureUnit(BlitUnits::kSource), slot_.Target()->Texture());
    frame.quad->Draw();
}

void BlitPass::Release() {
    program_.Release();
    slot_.Release();
}

}  // namespace fx
