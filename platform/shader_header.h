// The fixed text the platform layer puts in front of every effect fragment
// text: the version line, the output, the per-frame uniforms and the input.
#pragma once

#include <string>

namespace ffglex {

// "#version 410 core", fragColor, resolution, time, deltaTime, frame, bpm,
// phase, i_uv and inputTexture, one declaration a line.
const std::string& FragmentShaderHeader();

// The vertex shader every effect program is compiled with: passes the screen
// quad through and scales its uv by maxUV (i_uv = vUV * maxUV).
extern const char* const kEffectVertexShader;

}  // namespace ffglex
