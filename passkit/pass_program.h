// What every internal pass of the framework shares: its program (kPassVS and
// one fragment text, samplers on their units), the start of one draw into a
// target, and the clear of a freshly made target. Nothing here restores a
// binding: the frame puts the host's state back once, at its end.
#pragma once

#include "passkit/frame_context.h"
#include "passkit/ping_pong.h"
#include "platform/program.h"
#include "platform/render_target.h"
#include "shaders/pass_shaders.h"

#include <cstddef>

namespace fx {

// A framework pass program: kPassVS with one fragment text and its samplers.
// Each pass declares its uniforms as typed fields of a class derived from it.
class PassProgram : public ffglex::Program {
public:
    template <class Unit, size_t N>
    PassProgram(const char* fragment, const Unit (&samplers)[N]) : Program(kPassVS, fragment) {
        SetSamplers(samplers);
    }

    // Binds `texture` on the named unit for this frame's draws.
    void Bind(int unit, GLuint texture) const { BindTexture(unit, texture); }
};

// One draw into `framebuffer` of `width` x `height`: binds it for drawing and
// reading, covers it with the viewport and uses `program`.
void BeginPass(GLuint framebuffer, int width, int height, const ffglex::Program& program);
inline void BeginPass(const ffglex::RenderTarget& target, const ffglex::Program& program) {
    BeginPass(target.Framebuffer(), target.Width(), target.Height(), program);
}

// New targets hold whatever the GPU's memory held; a pass that reads one
// before writing it must see transparent black instead.
void ClearToTransparent(const ffglex::RenderTarget& target);

// Creates both sides of a pair and clears them; on failure releases the pair.
bool CreateClearedPair(PingPong& pair, int width, int height, GLenum format);

}  // namespace fx
