// Domain-guarded versions of the GLSL built-ins that can produce NaN or inf
// (fxPow, fxSqrt, fxLog, fxLog2, fxAtan, fxNormalize, fxSmoothstep). The shader
// assembly puts this block in front of the rewritten library and effect code.
#pragma once

namespace fx {

extern const char* const kGuardedMath;

}  // namespace fx
