// What every internal pass of the framework shares: its program (kPassVS and
// one fragment source, samplers pointed at their units once), the scope of one
// draw into a target, and the clear of a freshly made target.
#pragma once

#include "framework/ping_pong.h"
#include "platform/render_target.h"
#include "platform/scoped_bindings.h"
#include "platform/shader.h"

#include <initializer_list>

namespace fx {

struct SamplerUnit {
    const char* name;
    GLint unit;
};

// Compiles kPassVS with `fragment`; on success points each sampler at its unit.
bool CompilePassProgram(ffglex::Shader& program, const char* fragment, std::initializer_list<SamplerUnit> samplers);

// One draw into `target`: its framebuffer (the host's is bound again at the
// end), a viewport covering it and the program (none bound at the end). The
// viewport is left to the caller, who puts the host's back after the passes.
class ScopedPass {
public:
    ScopedPass(const ffglex::RenderTarget& target, const ffglex::Shader& program, GLuint hostDraw, GLuint hostRead)
        : framebuffer_(target.Framebuffer(), hostDraw, hostRead), program_(program.GetGLID()) {
        glViewport(0, 0, target.Width(), target.Height());
    }
    ScopedPass(const ScopedPass&) = delete;
    ScopedPass& operator=(const ScopedPass&) = delete;

private:
    ffglex::ScopedFBOBinding framebuffer_;
    ffglex::ScopedShaderBinding program_;
};

// New targets hold whatever the GPU's memory held; a pass that reads one
// before writing it must see transparent black instead.
void ClearToTransparent(const ffglex::RenderTarget& target, GLuint hostDraw, GLuint hostRead);

// Creates both sides of a pair and clears them; on failure releases the pair.
bool CreateClearedPair(PingPong& pair, int width, int height, GLenum format, GLuint hostDraw, GLuint hostRead);

}  // namespace fx
