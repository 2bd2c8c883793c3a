// Two triangles covering the viewport: attribute 0 the position (vec4),
// attribute 1 the uv (0..1 across the target).
#pragma once

#include "platform/gl.h"

#include <utility>

namespace ffglex {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ~ScreenQuad() { Release(); }
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;
    ScreenQuad(ScreenQuad&& other) noexcept { *this = std::move(other); }
    ScreenQuad& operator=(ScreenQuad&& other) noexcept {
        if (this == &other) return *this;
        Release();
        vao_ = std::exchange(other.vao_, 0u);
        vbo_ = std::exchange(other.vbo_, 0u);
        return *this;
    }

    bool Initialise();
    void Release();
    bool IsMade() const { return vao_ != 0; }
    GLuint Name() const { return vao_; }  // the vertex array
    // Draws with the caller's program; leaves no vertex array bound.
    void Draw() const;

private:
    GLuint vao_ = 0, vbo_ = 0;
};

}  // namespace ffglex
