// A framebuffer over two or more render targets of one size, so one draw
// writes them all (fragment output i into target i). Owns only the
// framebuffer: the targets keep their textures and must outlive it.
#pragma once

#include "platform/render_target.h"

#include <utility>

namespace ffglex {

class PairFramebuffer {
public:
    PairFramebuffer() = default;
    ~PairFramebuffer() { Release(); }
    PairFramebuffer(const PairFramebuffer&) = delete;
    PairFramebuffer& operator=(const PairFramebuffer&) = delete;

    // Releases what it held, then attaches both; fails leaving nothing behind
    // when a target is not made, the sizes differ or the framebuffer is not complete.
    bool Create(const RenderTarget& first, const RenderTarget& second);
    // The same over `count` targets (2..kMaxColourAttachments).
    bool Create(const RenderTarget* const* targets, int count);
    void Release();

    bool IsMade() const { return fbo_ != 0; }
    GLuint Framebuffer() const { return fbo_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    GLuint fbo_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace ffglex
