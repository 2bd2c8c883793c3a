/*
 * Draws clip-space vertices untransformed and copies a texture across them.
 */
#include "shaders/pass_shaders.h"

namespace fx {

const char* const kPassVS = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
void main()
{
	gl_Position = vPosition;
	uv = vUV;
}
)";

// Normalised uv lets source and target differ in size; texture filtering rescales.
const char* const kBlitFS = R"(#version 410 core
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main()
{
	fragColor = texture( src, uv );
}
)";

}  // namespace fx
