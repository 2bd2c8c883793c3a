// The framebuffer a host has bound when it asks for a frame: one colour
// texture, RGBA8 or RGBA32F (float keeps values outside 0..1 readable), and
// read-back of what the plug-in drew.
#pragma once

#include "host/gl_name.h"
#include "host/gl_texture.h"
#include "host/image.h"

#include <cstdint>
#include <vector>

namespace host {

enum class PixelFormat { kRGBA8, kRGBA32F };

// RAII owner of a GL framebuffer name.
class Framebuffer : public GlName<&DeleteFramebufferName> {
public:
    Framebuffer() = default;
    static Framebuffer Create();

private:
    explicit Framebuffer(uint32_t id) : GlName(id) {}
};

class HostFramebuffer {
public:
    // (Re)creates the framebuffer, keeping it bound if it was; false when it
    // is incomplete. With an origin the viewport, width x height, starts
    // there, and the framebuffer is that much larger.
    bool Create(int width, int height, PixelFormat format, int originX = 0, int originY = 0);

    // Binds it for drawing and reading and sets the viewport, as a host does
    // before a frame.
    void Bind() const;

    // Clears it to a colour, leaving the bindings as they were.
    void Clear(float r, float g, float b, float a) const;

    // The viewport's pixels, bottom row first, as GL reads. Leave the host's
    // bindings as they were.
    Image ReadRGBA8() const;
    std::vector<float> ReadFloat() const;  // width * height * 4 values
    // RGBA8 into `pixels`, or at that offset of the bound pixel pack buffer.
    void ReadRGBA8Into(void* pixels) const;

    uint32_t id() const { return framebuffer_.id(); }
    uint32_t textureId() const { return color_.id(); }
    int width() const { return width_; }  // the viewport's
    int height() const { return height_; }
    int originX() const { return originX_; }
    int originY() const { return originY_; }
    PixelFormat format() const { return format_; }

private:
    void ReadPixels(uint32_t type, void* pixels) const;

    Texture color_;
    Framebuffer framebuffer_;
    int width_ = 0;
    int height_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    PixelFormat format_ = PixelFormat::kRGBA8;
};

}  // namespace host
