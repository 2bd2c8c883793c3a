/*
 * Compiles internal pass programs and prepares their targets. CompileOnFirstUse leads to
 * CompilePassProgram, which leads to SetSamplerUnits; CreateClearedPair clears each side as it is
 * made.
 */
#include "framework/field_pass.h"

#include "shaders/pass_shaders.h"

namespace fx {

void SetSamplerUnits(ffglex::Shader& program, const SamplerUnit* samplers, size_t count) {
    // Units never change, so they are set once on the (possibly shared) program.
    for (size_t i = 0; i < count; ++i) {
        const GLint location = program.Location(samplers[i].name);
        // A sampler the shader compiler dropped as unused has location -1 and is skipped.
        if (location >= 0) glProgramUniform1i(program.Name(), location, samplers[i].unit);
    }
}

bool CompilePassProgram(ffglex::Shader& program, const char* fragment, const SamplerUnit* samplers, size_t count) {
    if (!program.Compile(kPassVS, nullptr, fragment)) return false;
    SetSamplerUnits(program, samplers, count);
    return true;
}

bool CompileOnFirstUse(ffglex::Shader& program, const char* fragment, const SamplerUnit* samplers, size_t count) {
    if (program.IsMade()) return true;
    // Checking for an earlier failure first keeps a broken program from being compiled again on
    // every frame that asks for it.
    return !program.HasFailed() && CompilePassProgram(program, fragment, samplers, count);
}

void ClearToTransparent(const ffglex::RenderTarget& target, const HostBinding& host) {
    ffglex::ScopedFBOBinding bind(target.Framebuffer(), host.drawFbo, host.readFbo);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool CreateClearedPair(PingPong& pair, int width, int height, GLenum format, const HostBinding& host) {
    for (ffglex::RenderTarget& side : pair.side) {
        if (!side.Create(width, height, format)) {
            // If the second side fails, the first already exists and is released too, so callers
            // are not left with half a pair.
            pair.Release();
            return false;
        }
        ClearToTransparent(side, host);
    }
    return true;
}

}  // namespace fx
