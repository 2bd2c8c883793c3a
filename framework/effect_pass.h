// What the pre-pass and the state passes share: a program compiled from an
// assembled effect text like the main program (SDK header, parameter uniforms,
// the library's samplers on their main-program units), and the inputs every
// such draw binds.
#pragma once

#include "passkit/frame_context.h"
#include "platform/plugin_base.h"
#include "platform/program.h"

#include <string>

namespace fx {

class EffectPassProgram : public ffglex::Program {
public:
    EffectPassProgram();

    // Compiles `text` (an assembled pre-pass or state text) with the SDK's
    // vertex shader; resolves the SDK's uniforms and the fields below.
    bool Compile(const ffglqs::Plugin& plugin, const std::string& text);

    // For one draw with the program in use: the SDK's uniforms and the frame's
    // inputs, the current input, mask, motion (0 without the motion feature)
    // and physics fields.
    void SetFrameInputs(const FrameContext& frame) const;

    ffglex::UniformVec2 resolution{*this, "resolution"};

private:
    ffglqs::HostUniforms host_;
    ffglex::UniformVec2 maxUV_{*this, "maxUV"}, fieldTexel_{*this, "fieldTexel"};
    ffglex::UniformFloat beatClock_{*this, "beatClock"};
};

}  // namespace fx
