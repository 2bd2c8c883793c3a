/*
 * Holds a quad in a vertex buffer and draws it as six vertices. Initialise must have succeeded,
 * with a GL context current, before Draw; Release zeroes both names, so repeating it deletes
 * nothing.
 */
#include "platform/screen_quad.h"

#include <cstddef>

namespace ffglex {
namespace {

struct Vertex {
    float position[4];
    float uv[2];
};

// Position -1 pairs with uv 0 and position 1 with uv 1; both triangles run counter-clockwise.
const Vertex kQuad[6] = {
    {{-1, -1, 0, 1}, {0, 0}}, {{1, -1, 0, 1}, {1, 0}}, {{1, 1, 0, 1}, {1, 1}},
    {{-1, -1, 0, 1}, {0, 0}}, {{1, 1, 0, 1}, {1, 1}},  {{-1, 1, 0, 1}, {0, 1}},
};

}  // namespace

bool ScreenQuad::Initialise() {
    Release();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The attribute records the buffer bound at this moment, so the bind must come first. One
    // vertex takes 24 bytes, with uv at byte 16.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return vao_ != 0 && vbo_ != 0;
}

void ScreenQuad::Release() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    vao_ = vbo_ = 0;
}

void ScreenQuad::Draw() const {
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

}  // namespace ffglex
