/*
 * Scales uv by maxUV before sampling: with maxUV 0.5, uv 1 reads at 0.5.
 */
#include "shaders/memory_shaders.h"

namespace fx {

const char* const kEchoCopyFS = R"(#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
in vec2 uv;
out vec4 fragColor;
void main()
{
	fragColor = texture( inputTexture, uv * maxUV );
}
)";

}  // namespace fx
