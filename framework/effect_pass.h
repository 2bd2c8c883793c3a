// What the pre-pass and the state passes share: a program compiled from an
// assembled effect text like the main program (SDK header, parameter uniforms,
// the library's samplers on their main-program units), and the inputs every
// such draw binds.
#pragma once

#include "framework/frame_context.h"
#include "platform/plugin_base.h"
#include "platform/scoped_bindings.h"
#include "platform/shader.h"

#include <string>

namespace fx {

struct EffectPassLocations {
    ffglqs::HostUniformLocations host;
    GLint maxUV = -1, fieldTexel = -1, beatClock = -1;
};

// Compiles `text` (an assembled pre-pass or state text) with the SDK's vertex
// shader and resolves the locations every draw needs.
bool CompileEffectPass(ffglex::Shader& program, const ffglqs::Plugin& plugin, const std::string& text,
                       EffectPassLocations& loc);

// The SDK's uniforms and the frame's inputs on the bound effect program, for
// one draw: the current input, mask, motion (0 without the motion feature) and
// physics fields; unbound when the scope ends.
class EffectPassInputs {
public:
    EffectPassInputs(const FrameContext& frame, const EffectPassLocations& loc);
    EffectPassInputs(const EffectPassInputs&) = delete;
    EffectPassInputs& operator=(const EffectPassInputs&) = delete;

private:
    ffglex::ScopedSamplerBinding input_, mask_, motion_, physics_;
};

}  // namespace fx
