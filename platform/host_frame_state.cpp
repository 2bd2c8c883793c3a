/*
 * Turns the host's bindings into an object's lifetime: the constructor reads them, the destructor
 * puts them back, so it must outlive the frame's passes.
 */
#include "platform/host_frame_state.h"

namespace ffglex {

HostFrameState::HostFrameState() {
    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_VIEWPORT, host_.viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    host_.drawFbo = static_cast<GLuint>(drawFbo);
    host_.readFbo = static_cast<GLuint>(readFbo);
}

HostFrameState::~HostFrameState() {
    glUseProgram(0);
    glBindVertexArray(0);
    // Counting down makes unit 0 the last one activated, so it is left selected.
    for (int unit = kFrameTextureUnits - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    host_.BindFramebuffers();
    host_.RestoreViewport();
}

}  // namespace ffglex
