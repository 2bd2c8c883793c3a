/*
 * Holds two GLSL texts that effect programs share: a fragment header returned as one string, and a
 * complete vertex shader whose i_uv output feeds the header's input of the same name.
 */
#include "platform/shader_header.h"

namespace ffglex {

const std::string& FragmentShaderHeader() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::string header =
        "#version 410 core\n"
        "out vec4 fragColor;\n"
        "uniform vec2 resolution;\n"
        "uniform float time;\n"
        "uniform float deltaTime;\n"
        "uniform int frame;\n"
        "uniform float bpm;\n"
        "uniform float phase;\n"
        "in vec2 i_uv;\n"
        "uniform sampler2D inputTexture;\n";
    return header;
}

// Locations 0 and 1 are fixed in the text, so the vertex buffer layout must feed position and uv
// there.
const char* const kEffectVertexShader = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
uniform vec2 maxUV;
out vec2 i_uv;
void main()
{
	gl_Position = vPosition;
	i_uv = vUV * maxUV;
}
)";

}  // namespace ffglex
