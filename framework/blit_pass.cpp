/*
 * Lends the main pass a smaller target, then draws it to the host; Run relies on the target
 * Destination acquired for the same frame.
 */
#include "framework/blit_pass.h"


namespace fx {

const ffglex::RenderTarget* BlitPass::Destination(const FrameContext& frame) {
    if (frame.in.renderScale >= 0.999f) return nullptr;
    // The program comes first, so a failed compile takes no target from the pool.
    if (!program_.CompileOnFirstUse() || !slot_.Acquire(frame.in.renderWidth, frame.in.renderHeight)) return nullptr;
    return slot_.Target();
}

void BlitPass::Run(FrameContext& frame) {
    frame.in.host.BindFramebuffers();
    frame.in.host.RestoreViewport();
    program_.Use();
    program_.Bind(BlitUnits::kSource, slot_.Target()->Texture());
    frame.in.quad->Draw();
}

void BlitPass::Release() {
    program_.Release();
    slot_.Release();
}

}  // namespace fx
