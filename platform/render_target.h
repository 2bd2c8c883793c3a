// A framebuffer with one colour texture: linear filtering, clamped edges, no
// mipmaps. 8-bit formats take unsigned bytes, the others floats.
#pragma once

#include "platform/gl.h"

namespace ffglex {

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget() { Release(); }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Releases what it held, then creates; fails leaving nothing behind when a
    // side is not positive or the framebuffer is not complete.
    bool Create(int width, int height, GLenum internalFormat);
    void Release();

    bool IsValid() const { return fbo_ != 0; }
    GLuint Framebuffer() const { return fbo_; }
    GLuint Texture() const { return texture_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    GLenum Format() const { return format_; }

private:
    GLuint fbo_ = 0, texture_ = 0;
    int width_ = 0, height_ = 0;
    GLenum format_ = 0;
};

}  // namespace ffglex
