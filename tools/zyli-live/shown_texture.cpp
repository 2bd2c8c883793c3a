/*
 * Copies a picture into the texture the window draws from; no mipmaps are made, so the minifying
 * filter has to be one that needs none.
 */
#include "tools/zyli-live/shown_texture.h"

namespace zl {

void ShownTexture::Upload(const host::Image& picture) {
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace zl
