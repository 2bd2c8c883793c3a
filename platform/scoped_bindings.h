// Bindings that undo themselves when they go out of scope, so every pass
// leaves the host's state as it found it.
#pragma once

#include "platform/gl.h"

namespace ffglex {

// Binds a framebuffer for drawing and reading; restores the host's draw and
// read bindings, which the caller read once per frame.
class ScopedFBOBinding {
public:
    ScopedFBOBinding(GLuint fbo, GLuint restoreDraw, GLuint restoreRead)
        : restoreDraw_(restoreDraw), restoreRead_(restoreRead) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }
    ~ScopedFBOBinding() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, restoreDraw_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, restoreRead_);
    }
    ScopedFBOBinding(const ScopedFBOBinding&) = delete;
    ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

private:
    GLuint restoreDraw_, restoreRead_;
};

// Texture unit and texture together, unbound in the right order.
class ScopedSamplerBinding {
public:
    ScopedSamplerBinding(GLenum unit, GLuint texture) : unit_(unit) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ~ScopedSamplerBinding() {
        glActiveTexture(unit_);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    ScopedSamplerBinding(const ScopedSamplerBinding&) = delete;
    ScopedSamplerBinding& operator=(const ScopedSamplerBinding&) = delete;

private:
    GLenum unit_;
};

// Uses a program; no program is in use at the end.
class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
    ~ScopedShaderBinding() { glUseProgram(0); }
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

// Sets a viewport; puts the given one back at the end.
class ScopedViewport {
public:
    ScopedViewport(int x, int y, int w, int h, const GLint restore[4]) {
        for (int i = 0; i < 4; ++i) restore_[i] = restore[i];
        glViewport(x, y, w, h);
    }
    ~ScopedViewport() { glViewport(restore_[0], restore_[1], restore_[2], restore_[3]); }
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint restore_[4];
};

}  // namespace ffglex
