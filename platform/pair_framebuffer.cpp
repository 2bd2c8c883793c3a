/*
 * Joins the textures of several equally sized targets into one framebuffer, and records a size
 * only once that framebuffer exists, so a failed Create reads as not made with size 0 x 0.
 */
#include "platform/pair_framebuffer.h"

namespace ffglex {

bool PairFramebuffer::Create(const RenderTarget& first, const RenderTarget& second) {
    const RenderTarget* const targets[2] = {&first, &second};
    return Create(targets, 2);
}

bool PairFramebuffer::Create(const RenderTarget* const* targets, int count) {
    Release();
    // Checked before the loop because colour has room for kMaxColourAttachments names and no more.
    if (count < 2 || count > kMaxColourAttachments) return false;
    GLuint colour[kMaxColourAttachments] = {};
    for (int i = 0; i < count; ++i) {
        const RenderTarget& t = *targets[i];
        if (!t.IsMade() || t.Width() != targets[0]->Width() || t.Height() != targets[0]->Height()) return false;
        colour[i] = t.Texture();
    }
    if (!MakeFramebuffer(colour, count, &fbo_)) {
        Release();
        return false;
    }
    width_ = targets[0]->Width();
    height_ = targets[0]->Height();
    return true;
}

void PairFramebuffer::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    fbo_ = 0;
    width_ = height_ = 0;
}

}  // namespace ffglex
