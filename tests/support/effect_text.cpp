/*
 * Builds the fragment source by turning the parameter name table into uniform declarations and
 * placing them between the SDK header and the assembled text.
 */
#include "tests/support/effect_text.h"

#include "platform/shader_header.h"

namespace testsupport {

const char* const kParameterNames[22] = {
    "Frame", "Size", "Glow", "Hue", "Saturation", "Volume_3D", "Mix",                     // the effect's
    "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay", "Studio_3D", "Debris",        // the framework's
    "Collide", "Ground", "Material", "Edge_Smooth", "Inertia", "Scope", "Mask_Source",
    "Luma_Key", "Render_Scale",
};

std::string ParameterDeclarations() {
    std::string out;
    for (const char* name : kParameterNames) out += std::string("uniform float ") + name + ";\n";
    return out;
}

std::string EffectFragment(const std::string& assembled) {
    // GLSL needs a uniform declared before its use, so the declarations precede the assembled
    // text.
    return ffglex::FragmentShaderHeader() + ParameterDeclarations() + assembled;
}

}  // namespace testsupport
