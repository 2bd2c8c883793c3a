/*
 * Draws the effect's pre-pass into a target it owns, remaking that target whenever the computed
 * size changes, then hands the texture and its texel size to later passes through frame.memory.
 * Enable and the text must come before Compile, and Compile before Run.
 */
#include "framework/pre_pass.h"

#include "passkit/pass_program.h"

namespace fx {

void PrePass::Enable(float scale, int maxArea, MemorySize fixedSize) {
    enabled_ = true;
    scale_ = scale;
    maxArea_ = maxArea;
    fixed_ = fixedSize;
}

bool PrePass::Compile(const ffglqs::Plugin& plugin, int /*step*/) {
    return program_.Compile(plugin, text_);
}

void PrePass::Run(FrameContext& frame) {
    const MemorySize size = PreSize(frame.in.renderWidth, frame.in.renderHeight, scale_, maxArea_, fixed_);
    if (size != size_ || !target_.IsMade()) {
        // size_ stays zero until Create succeeds, so after a failure nothing is published and the
        // next frame tries again.
        target_.Release();
        size_ = MemorySize{};
        // Fixed sizes hold per-cell data, which wants full float precision.
        const bool fixed = fixed_.width > 0 && fixed_.height > 0;
        if (!target_.Create(size.width, size.height, fixed ? GL_RGBA32F : GL_RGBA16F)) return;
        size_ = size;
    }

    const float texel[2] = {1.0f / static_cast<float>(size_.width), 1.0f / static_cast<float>(size_.height)};
    BeginPass(target_, program_);
    program_.SetFrameInputs(frame);
    // The resolution is the render size, not this target's; preTexel carries the target's own.
    program_.resolution.Set(static_cast<float>(frame.in.renderWidth), static_cast<float>(frame.in.renderHeight));
    program_.preTexel.Set(texel);
    frame.in.quad->Draw();

    frame.memory.pre = target_.Texture();
    frame.memory.preTexel[0] = texel[0];
    frame.memory.preTexel[1] = texel[1];
}

void PrePass::Release() {
    program_.Release();
    target_.Release();
    size_ = MemorySize{};
}

}  // namespace fx
