/*
 * Compiles an effect's own text as a separate program and feeds it the frame's inputs. The
 * constructor fixes the sampler list, Compile has to succeed before any draw, and SetFrameInputs
 * then fills whichever of these programs is in use.
 */
#include "framework/effect_pass.h"

#include "platform/shader_header.h"
#include "shaders/wrapper_main.h"

namespace fx {

EffectPassProgram::EffectPassProgram() : Program(ffglex::kEffectVertexShader, nullptr) {
    SetSamplers(MainUnits::kList);
    MarkOptional();  // the effect's text reads what it wants
}

bool EffectPassProgram::Compile(const ffglqs::Plugin& plugin, const std::string& text) {
    if (!Program::Compile(plugin.EffectFragmentText(text))) return false;
    // Looked up after every successful compile, since uniform locations belong to one linked
    // program.
    plugin.ResolveHostUniforms(Name(), host_);
    return true;
}

void EffectPassProgram::SetFrameInputs(const FrameContext& frame) const {
    BindTexture(MainUnits::kInput, frame.currentInput);
    BindTexture(MainUnits::kMaskField, frame.fields.mask);
    BindTexture(MainUnits::kMotionField, frame.fields.motion);
    BindTexture(MainUnits::kPhysField, frame.fields.physics);
    frame.in.plugin->SendHostUniforms(host_);
    maxUV_.Set(frame.in.maxUV);
    fieldTexel_.Set(frame.in.grid.TexelX(), frame.in.grid.TexelY());
    beatClock_.Set(frame.in.beatClockBefore);
}

}  // namespace fx
