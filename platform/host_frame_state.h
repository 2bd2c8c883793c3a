// The host's GL state around one frame, backed up and restored once: its
// framebuffers and viewport are read before the frame's first pass, and at the
// end they are bound again with the default state the host expects (no
// program, unit 0 selected, no texture on any unit the plug-in uses). The
// passes in between bind what they need and never undo each other.
#pragma once

#include "platform/gl.h"

namespace ffglex {

// Units the plug-in's programs may read: 0 .. kFrameTextureUnits - 1.
constexpr int kFrameTextureUnits = 16;

// The host's bindings as read at the start of the frame.
struct HostBinding {
    GLuint drawFbo = 0, readFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint scissorBox[4] = {0, 0, 0, 0};  // with the scissor test off, as the host hands it over

    // The host's draw and read framebuffers, for a pass that writes its picture.
    void BindFramebuffers() const {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    }
    void RestoreViewport() const { glViewport(viewport[0], viewport[1], viewport[2], viewport[3]); }
    void RestoreScissorBox() const { glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]); }
};

// Whether the host's input texture is a 2D texture of the current context. A
// name never made or deleted, or a texture of another target, is refused with
// no GL error left, before the frame draws. A good texture costs a name check
// and one state query, no read-back and no wait; GL errors are read only after
// a refused bind, on drivers without the texture target query of GL 4.5 (they
// may report that bind to a debug callback). The input may be left bound to
// GL_TEXTURE_2D of the active unit; the frame's end unbinds every unit.
bool HostInputIs2D(GLuint texture);

class HostFrameState {
public:
    HostFrameState();
    ~HostFrameState();
    HostFrameState(const HostFrameState&) = delete;
    HostFrameState& operator=(const HostFrameState&) = delete;

    const HostBinding& Host() const { return host_; }

private:
    HostBinding host_;
};

}  // namespace ffglex
