// A framebuffer with one colour texture: linear filtering, clamped edges, no
// mipmaps. 8-bit formats take unsigned bytes, the others floats.
#pragma once

#include "platform/gl.h"

#include <utility>

namespace ffglex {

constexpr int kMaxColourAttachments = 4;

// Makes *fbo over `count` (1..kMaxColourAttachments) colour textures, fragment
// output i drawing into texture i; the bindings are put back. True when the
// framebuffer is complete; on false the caller still owns *fbo.
bool MakeFramebuffer(const GLuint* colour, int count, GLuint* fbo);

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget() { Release(); }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    RenderTarget(RenderTarget&& other) noexcept { *this = std::move(other); }
    RenderTarget& operator=(RenderTarget&& other) noexcept {
        if (this == &other) return *this;
        Release();
        fbo_ = std::exchange(other.fbo_, 0u);
        texture_ = std::exchange(other.texture_, 0u);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        format_ = std::exchange(other.format_, 0u);
        return *this;
    }

    // Releases what it held, then creates; fails leaving nothing behind when a
    // side is not positive or the framebuffer is not complete.
    bool Create(int width, int height, GLenum internalFormat);
    void Release();

    bool IsMade() const { return fbo_ != 0; }
    // Its two GL names.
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
