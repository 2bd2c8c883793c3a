// The GLSL library placed in front of every effect's fragment code: framework
// uniforms and their samplers, geometry, hashes and noise, input and mask
// access, premultiplied output guards, physics, Studio 3D lighting, the HUD
// blend and the brand kit. Written with the plain built-in names; the shader
// assembly redirects them to the guarded forms.
#pragma once

namespace fx {

extern const char* const kCommonLibrary;

}  // namespace fx
