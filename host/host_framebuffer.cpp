/*
 * Builds an offscreen colour target, clears it and reads its pixels back. Create must succeed
 * before the other operations are useful, since they all work on the framebuffer and viewport it
 * stores. Clear and the read functions borrow one binding point and hand it back through a scope
 * guard, whereas Bind changes the bindings and viewport for good.
 */
#include "host/host_framebuffer.h"

#include "host/gl_api.h"

#include <algorithm>

namespace host {
namespace {

// Restores a framebuffer binding on scope exit.
class ScopedFramebufferBinding {
public:
    // `query` must be the binding query that belongs to `target`, or the wrong framebuffer is put
    // back.
    ScopedFramebufferBinding(GLenum target, GLenum query) : target_(target) {
        glGetIntegerv(query, &previous_);
    }
    ~ScopedFramebufferBinding() { glBindFramebuffer(target_, static_cast<GLuint>(previous_)); }

private:
    GLenum target_;
    GLint previous_ = 0;
};

}  // namespace

Framebuffer Framebuffer::Create() {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return Framebuffer(name);
}

bool HostFramebuffer::Create(int width, int height, PixelFormat format, int originX, int originY) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    // Decided before the members are replaced, because afterwards the old id is gone and deleted.
    const bool wasBound = framebuffer_ && GLuint(previous) == framebuffer_.id();

    originX = std::max(originX, 0);
    originY = std::max(originY, 0);
    // The origin adds a margin at the left and bottom: 640x480 at origin 10,20 gives a 650x500
    // texture.
    color_ = Texture::Create2D(width + originX, height + originY,
                               format == PixelFormat::kRGBA32F ? GL_RGBA32F : GL_RGBA8);
    framebuffer_ = Framebuffer::Create();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_.id());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_.id(), 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    width_ = width;
    height_ = height;
    originX_ = originX;
    originY_ = originY;
    format_ = format;
    // A host that had the old framebuffer bound now has the new one.
    if (wasBound)
        Bind();
    else
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    return complete;
}

void HostFramebuffer::Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
    glViewport(originX_, originY_, width_, height_);
}

// Covers the margin outside the viewport too, though an enabled scissor test or a colour mask
// still limits it.
void HostFramebuffer::Clear(float r, float g, float b, float a) const {
    ScopedFramebufferBinding keepDraw(GL_DRAW_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_.id());
    const GLfloat color[4] = {r, g, b, a};
    glClearBufferfv(GL_COLOR, 0, color);
}

// With a pixel pack buffer bound, GL takes `pixels` as an offset into it. ReadRGBA8 and ReadFloat
// pass real memory, so they need that binding to be 0.
void HostFramebuffer::ReadPixels(uint32_t type, void* pixels) const {
    ScopedFramebufferBinding keepRead(GL_READ_FRAMEBUFFER, GL_READ_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.id());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // RGBA rows of bytes or floats are multiples of 4 bytes, so rows are packed without gaps.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(originX_, originY_, width_, height_, GL_RGBA, type, pixels);
}

Image HostFramebuffer::ReadRGBA8() const {
    Image image(width_, height_);
    ReadRGBA8Into(image.rgba.data());
    return image;
}

void HostFramebuffer::ReadRGBA8Into(void* pixels) const { ReadPixels(GL_UNSIGNED_BYTE, pixels); }

std::vector<float> HostFramebuffer::ReadFloat() const {
    std::vector<float> pixels(size_t(width_) * size_t(height_) * 4);
    ReadPixels(GL_FLOAT, pixels.data());
    return pixels;
}

}  // namespace host
