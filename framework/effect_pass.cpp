#include "framework/effect_pass.h"

#include "framework/field_pass.h"
#include "platform/shader_header.h"
#include "shaders/wrapper_main.h"

namespace fx {

bool CompileEffectPass(ffglex::Shader& program, const ffglqs::Plugin& plugin, const std::string& text,
                       EffectPassLocations& loc) {
    if (!program.Compile(ffglex::kEffectVertexShader, plugin.EffectFragmentText(text))) return false;
    SetSamplerUnits(program, MainUnits::kList, sizeof(MainUnits::kList) / sizeof(MainUnits::kList[0]));
    plugin.ResolveHostUniforms(program, loc.host);
    loc.maxUV = program.Location("maxUV");
    loc.fieldTexel = program.Location("fieldTexel");
    loc.beatClock = program.Location("beatClock");
    return true;
}

EffectPassInputs::EffectPassInputs(const FrameContext& frame, const EffectPassLocations& loc)
    : input_(TextureUnit(MainUnits::kInput), frame.currentInput),
      mask_(TextureUnit(MainUnits::kMaskField), frame.fields.mask),
      motion_(TextureUnit(MainUnits::kMotionField), frame.fields.motion),
      physics_(TextureUnit(MainUnits::kPhysField), frame.fields.physics) {
    frame.plugin->SendHostUniforms(loc.host);
    glUniform2f(loc.maxUV, frame.maxUV[0], frame.maxUV[1]);
    glUniform2f(loc.fieldTexel, frame.grid.TexelX(), frame.grid.TexelY());
    glUniform1f(loc.beatClock, frame.beatClockBefore);
}

}  // namespace fx
