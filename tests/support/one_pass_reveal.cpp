/*
 * Holds the GLSL source of a single-draw reveal history pass: threshold the frame difference,
 * count hits in a 3 x 3 block, and keep the larger of that and the decayed history.
 */
#include "tests/support/one_pass_reveal.h"

namespace testsupport {

// Two hits or fewer give raw 0, three about 0.10, five or more 1, all scaled by warm. The history
// weights sum to 0.5 + 4 * 0.125 = 1, so only decay fades a flat area.
const char* const kOnePassRevealFS = R"(#version 410 core
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }

float rawAt( vec2 q )
{
	vec4 c = texture( curTex, q );
	vec4 p = texture( prevTex, q );
	return max( abs( luma( c.rgb ) - luma( p.rgb ) ), abs( c.a - p.a ) * 0.8 ) >= thr ? 1.0 : 0.0;
}

void main()
{
	float n = 0.0;
	for( int j = -1; j <= 1; j++ )
		for( int i = -1; i <= 1; i++ )
			n += rawAt( uv + vec2( float( i ), float( j ) ) * texel );
	float raw = smoothstep( 2.5, 5.0, n ) * warm;
	float hb = 0.5 * texture( histTex, uv ).r +
	           0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r +
	                     texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r +
	                     texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r +
	                     texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
	fragColor = vec4( max( raw, hb * decay ), raw, 0.0, 1.0 );
}
)";

}  // namespace testsupport
