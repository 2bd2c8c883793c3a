// The window's one GL object: the texture the frames are shown from.
#pragma once

#include "host/image.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>

namespace zl {

class ShownTexture {
public:
    ShownTexture() { glGenTextures(1, &name_); }
    ~ShownTexture() { glDeleteTextures(1, &name_); }
    ShownTexture(const ShownTexture&) = delete;
    ShownTexture& operator=(const ShownTexture&) = delete;

    void Upload(const host::Image& picture);
    ImTextureID id() const { return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(name_)); }

private:
    GLuint name_ = 0;
};

}  // namespace zl
