// What every internal pass of the framework shares: its program (kPassVS and
// one fragment source, samplers pointed at their units once), the scope of one
// draw into a target, and the clear of a freshly made target.
#pragma once

#include "framework/frame_context.h"
#include "framework/ping_pong.h"
#include "platform/render_target.h"
#include "platform/scoped_bindings.h"
#include "platform/shader.h"
#include "shaders/sampler_units.h"

#include <cstddef>

namespace fx {

// Compiles kPassVS with `fragment`; on success points each sampler at its unit.
bool CompilePassProgram(ffglex::Shader& program, const char* fragment, const SamplerUnit* samplers, size_t count);
template <size_t N>
bool CompilePassProgram(ffglex::Shader& program, const char* fragment, const SamplerUnit (&samplers)[N]) {
    return CompilePassProgram(program, fragment, samplers, N);
}

// For programs compiled on first use: true when `program` is ready, compiling
// it now if it never failed; a failure is not retried until it is released.
bool CompileOnFirstUse(ffglex::Shader& program, const char* fragment, const SamplerUnit* samplers, size_t count);
template <size_t N>
bool CompileOnFirstUse(ffglex::Shader& program, const char* fragment, const SamplerUnit (&samplers)[N]) {
    return CompileOnFirstUse(program, fragment, samplers, N);
}

// Points each sampler of a compiled program at its unit.
void SetSamplerUnits(ffglex::Shader& program, const SamplerUnit* samplers, size_t count);

// Binds `texture` on a program's named unit for one draw.
inline GLenum TextureUnit(int unit) { return GL_TEXTURE0 + static_cast<GLenum>(unit); }

// One draw into `target` (or a framebuffer of that size): its framebuffer (the host's is bound again at the
// end), a viewport covering it and the program (none bound at the end). The
// viewport is left to the caller, who puts the host's back after the passes.
class ScopedPass {
public:
    ScopedPass(GLuint framebuffer, int width, int height, const ffglex::Shader& program, const HostBinding& host)
        : framebuffer_(framebuffer, host.drawFbo, host.readFbo), program_(program.Name()) {
        glViewport(0, 0, width, height);
    }
    ScopedPass(const ffglex::RenderTarget& target, const ffglex::Shader& program, const HostBinding& host)
        : ScopedPass(target.Framebuffer(), target.Width(), target.Height(), program, host) {}
    ScopedPass(const ScopedPass&) = delete;
    ScopedPass& operator=(const ScopedPass&) = delete;

private:
    ffglex::ScopedFBOBinding framebuffer_;
    ffglex::ScopedShaderBinding program_;
};

// New targets hold whatever the GPU's memory held; a pass that reads one
// before writing it must see transparent black instead.
void ClearToTransparent(const ffglex::RenderTarget& target, const HostBinding& host);

// Creates both sides of a pair and clears them; on failure releases the pair.
bool CreateClearedPair(PingPong& pair, int width, int height, GLenum format, const HostBinding& host);

}  // namespace fx
