#include "platform/host_frame_state.h"

namespace ffglex {

bool HostInputIs2D(GLuint texture) {
    // False for a name never bound too: nothing below may make a texture
    // object in the host's name space.
    if (texture == 0 || !glIsTexture(texture)) return false;
    if (GLEW_VERSION_4_5 || GLEW_ARB_direct_state_access) {
        GLint target = GL_NONE;
        glGetTextureParameteriv(texture, GL_TEXTURE_TARGET, &target);
        return target == GL_TEXTURE_2D;
    }
    // Without that query a bind tells: a texture of another target refuses it
    // and keeps the binding as it was (none, by the host's contract).
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (static_cast<GLuint>(bound) == texture) return true;
    // The refused bind's error is ours; bounded, as a lost context may repeat one.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return false;
}

HostFrameState::HostFrameState() {
    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_VIEWPORT, host_.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, host_.scissorBox);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    host_.drawFbo = static_cast<GLuint>(drawFbo);
    host_.readFbo = static_cast<GLuint>(readFbo);
}

HostFrameState::~HostFrameState() {
    glUseProgram(0);
    glBindVertexArray(0);
    for (int unit = kFrameTextureUnits - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glDisable(GL_SCISSOR_TEST);
    host_.BindFramebuffers();
    host_.RestoreViewport();
    host_.RestoreScissorBox();
}

}  // namespace ffglex
