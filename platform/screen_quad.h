// Two triangles covering the viewport: attribute 0 the position (vec4),
// attribute 1 the uv (0..1 across the target).
#pragma once

#include "platform/gl.h"

namespace ffglex {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ~ScreenQuad() { Release(); }
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    bool Initialise();
    void Release();
    bool IsReady() const { return vao_ != 0; }
    // Draws with the caller's program; leaves no vertex array bound.
    void Draw() const;

private:
    GLuint vao_ = 0, vbo_ = 0;
};

}  // namespace ffglex
