#include "shaders/guarded_math.h"

namespace fx {

// One function a line. This block is never run through the safe-math rewrite,
// so the calls inside it stay the plain built-ins.
const char* const kGuardedMath = R"(
float fxPow( float x, float y ) { return pow( max( x, 1e-30 ), y ); }
vec2 fxPow( vec2 x, vec2 y ) { return pow( max( x, vec2( 1e-30 ) ), y ); }
vec3 fxPow( vec3 x, vec3 y ) { return pow( max( x, vec3( 1e-30 ) ), y ); }
vec4 fxPow( vec4 x, vec4 y ) { return pow( max( x, vec4( 1e-30 ) ), y ); }
float fxSqrt( float x ) { return sqrt( max( x, 0.0 ) ); }
vec2 fxSqrt( vec2 x ) { return sqrt( max( x, vec2( 0.0 ) ) ); }
vec3 fxSqrt( vec3 x ) { return sqrt( max( x, vec3( 0.0 ) ) ); }
vec4 fxSqrt( vec4 x ) { return sqrt( max( x, vec4( 0.0 ) ) ); }
float fxLog( float x ) { return log( max( x, 1e-30 ) ); }
vec3 fxLog( vec3 x ) { return log( max( x, vec3( 1e-30 ) ) ); }
float fxLog2( float x ) { return log2( max( x, 1e-30 ) ); }
vec3 fxLog2( vec3 x ) { return log2( max( x, vec3( 1e-30 ) ) ); }
float fxAtan( float y, float x ) { return ( abs( x ) < 1e-20 && abs( y ) < 1e-20 ) ? 0.0 : atan( y, x ); }
float fxAtan( float yx ) { return atan( yx ); }
vec2 fxNormalize( vec2 v ) { float l = length( v ); return l > 1e-20 ? v / l : vec2( 0.0 ); }
vec3 fxNormalize( vec3 v ) { float l = length( v ); return l > 1e-20 ? v / l : vec3( 0.0, 0.0, 1.0 ); }
vec4 fxNormalize( vec4 v ) { float l = length( v ); return l > 1e-20 ? v / l : vec4( 0.0 ); }
float fxSmoothstep( float a, float b, float x ) { float d = b - a; float t = abs( d ) < 1e-20 ? step( a, x ) : clamp( ( x - a ) / d, 0.0, 1.0 ); return t * t * ( 3.0 - 2.0 * t ); }
vec2 fxSmoothstep( float a, float b, vec2 x ) { return vec2( fxSmoothstep( a, b, x.x ), fxSmoothstep( a, b, x.y ) ); }
vec3 fxSmoothstep( float a, float b, vec3 x ) { return vec3( fxSmoothstep( a, b, x.x ), fxSmoothstep( a, b, x.y ), fxSmoothstep( a, b, x.z ) ); }
vec4 fxSmoothstep( float a, float b, vec4 x ) { return vec4( fxSmoothstep( a, b, x.x ), fxSmoothstep( a, b, x.y ), fxSmoothstep( a, b, x.z ), fxSmoothstep( a, b, x.w ) ); }
vec2 fxSmoothstep( vec2 a, vec2 b, vec2 x ) { return vec2( fxSmoothstep( a.x, b.x, x.x ), fxSmoothstep( a.y, b.y, x.y ) ); }
vec3 fxSmoothstep( vec3 a, vec3 b, vec3 x ) { return vec3( fxSmoothstep( a.x, b.x, x.x ), fxSmoothstep( a.y, b.y, x.y ), fxSmoothstep( a.z, b.z, x.z ) ); }
vec4 fxSmoothstep( vec4 a, vec4 b, vec4 x ) { return vec4( fxSmoothstep( a.x, b.x, x.x ), fxSmoothstep( a.y, b.y, x.y ), fxSmoothstep( a.z, b.z, x.z ), fxSmoothstep( a.w, b.w, x.w ) ); }
)";

}  // namespace fx
