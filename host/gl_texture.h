// Textures the host owns: the RAII owner of a GL texture name, and the input
// texture a host hands the plug-in (a picture in the lower-left corner of a
// texture that may be larger than the picture).
#pragma once

#include "host/gl_name.h"
#include "host/image.h"
#include "platform/ffgl_abi.h"

#include <cstdint>

namespace host {

class Texture : public GlName<&DeleteTextureName> {
public:
    Texture() = default;

    // A width x height 2D texture with one level, linear filtering and
    // clamp-to-edge; `internalFormat` GL_RGBA8 or GL_RGBA32F. Contents undefined.
    static Texture Create2D(int width, int height, uint32_t internalFormat);

private:
    explicit Texture(uint32_t id) : GlName(id) {}
};

class InputTexture {
public:
    // Uploads `picture` into the lower-left corner of a hardwareWidth x
    // hardwareHeight RGBA8 texture (0 means the picture's own size); the rest
    // of the texture is filled with `padding` so a plug-in that reads past the
    // picture shows it. Returns false when the picture does not fit.
    bool Upload(const Image& picture, uint32_t hardwareWidth = 0, uint32_t hardwareHeight = 0,
                const uint8_t padding[4] = nullptr);

    // The record a process-frame call hands the plug-in.
    const ffgl::TextureStruct& record() const { return record_; }
    ffgl::TextureStruct* recordPointer() { return &record_; }
    uint32_t id() const { return texture_.id(); }

private:
    Texture texture_;
    ffgl::TextureStruct record_{0, 0, 0, 0, 0};
    uint8_t padding_[4] = {0, 0, 0, 0};
};

}  // namespace host
