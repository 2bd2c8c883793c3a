/*
 * Allocates 2D textures and streams pictures into them. Upload validates the sizes, replaces the
 * texture if its hardware size changed, lays down padding where needed, then writes the picture
 * and updates the record. That record and `padding_` double as the memory of the previous upload,
 * which decides how much work the next one needs. Both functions use the active unit's 2D binding
 * and end with it at 0.
 */
#include "host/gl_texture.h"

#include "host/gl_api.h"

#include <cstring>
#include <vector>

namespace host {

Texture Texture::Create2D(int width, int height, uint32_t internalFormat) {
    GLuint name = 0;
    glGenTextures(1, &name);
    Texture texture(name);
    glBindTexture(GL_TEXTURE_2D, name);
    // No pixels are passed, so this only has to be a valid type for the format.
    const GLenum type = internalFormat == GL_RGBA32F ? GL_FLOAT : GL_UNSIGNED_BYTE;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

bool InputTexture::Upload(const Image& picture, uint32_t hardwareWidth, uint32_t hardwareHeight,
                          const uint8_t padding[4]) {
    // Widened before multiplying so that large dimensions cannot overflow int.
    if (picture.empty() || picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4) return false;
    const uint32_t width = uint32_t(picture.width), height = uint32_t(picture.height);
    if (hardwareWidth == 0) hardwareWidth = width;
    if (hardwareHeight == 0) hardwareHeight = height;
    if (hardwareWidth < width || hardwareHeight < height) return false;

    // Re-created only when the hardware size changes, and the padding filled
    // only when the layout changes, so a stream of same-sized pictures costs
    // one upload each.
    const uint8_t black[4] = {0, 0, 0, 0};
    const uint8_t* fill = padding ? padding : black;
    // A smaller picture would leave old pixels showing: going from 100 to 90 wide in a 128-wide
    // texture, columns 90 to 99 must become padding again.
    bool refill = record_.width != width || record_.height != height || std::memcmp(padding_, fill, 4) != 0;
    if (!texture_ || record_.hardwareWidth != hardwareWidth || record_.hardwareHeight != hardwareHeight) {
        texture_ = Texture::Create2D(int(hardwareWidth), int(hardwareHeight), GL_RGBA8);
        refill = true;
    }

    glBindTexture(GL_TEXTURE_2D, texture_.id());
    // A picture that fills the texture leaves no padding visible, so the fill is skipped.
    if (refill && (hardwareWidth != width || hardwareHeight != height)) {
        std::memcpy(padding_, fill, 4);
        std::vector<uint8_t> background(size_t(hardwareWidth) * hardwareHeight * 4);
        for (size_t i = 0; i < background.size(); i += 4)
            for (int c = 0; c < 4; ++c) background[i + c] = fill[c];
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(hardwareWidth), GLsizei(hardwareHeight), GL_RGBA,
                        GL_UNSIGNED_BYTE, background.data());
    }
    // Must follow the padding, which covers the whole texture including the picture's corner.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE,
                    picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    // Written on success only; a rejected picture leaves the previous record in force.
    record_ = ffgl::TextureStruct{width, height, hardwareWidth, hardwareHeight, texture_.id()};
    return true;
}

}  // namespace host
