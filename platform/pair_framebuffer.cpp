/*
 * Checks that two targets match, then builds one framebuffer over their textures; the size is
 * recorded after that succeeds.
 */
#include "platform/pair_framebuffer.h"

namespace ffglex {

bool PairFramebuffer::Create(const RenderTarget& first, const RenderTarget& second) {
    // Releasing first means a failed Create also drops the earlier framebuffer, so IsMade then
    // reports false.
    Release();
    if (!first.IsMade() || !second.IsMade() || first.Width() != second.Width() ||
        first.Height() != second.Height())
        return false;

    const GLuint colour[2] = {first.Texture(), second.Texture()};
    if (!MakeFramebuffer(colour, 2, &fbo_)) {
        Release();
        return false;
    }
    width_ = first.Width();
    height_ = first.Height();
    return true;
}

void PairFramebuffer::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    fbo_ = 0;
    width_ = height_ = 0;
}

}  // namespace ffglex
