/*
 * Holds, as text, a fragment shader that estimates motion in a mask field by optical flow and
 * drives a damped spring at each texel with it. A draw reads the current field and the previous
 * frame's two physics textures, finds the flow, traces back to where the body was, blends in the
 * neighbours' velocity and steps the spring. Both draws of a frame must read the same previous
 * textures and differ only in `stage`; feeding the first draw's output to the second would make
 * the two pairs disagree.
 */
#include "tests/support/two_draw_physics.h"

namespace testsupport {

// dt must be above zero, since the time derivative and the acceleration divide by it. On a flat
// field the gradient sums are 0, lambda is 1e-3 and det 1e-6, so the flow comes out as 0 instead
// of dividing by zero. With dt 1/60, keep is about 0.975 inside the body and 0.936 outside.
// Setting warm to 0 zeroes velocity, spring and displacement, yet stage 0 still stores the soft
// mask and luma, which previousSig needs next frame. The damping works out at 0.7 * sqrt(101),
// about 7.03.
const char* const kTwoDrawPhysicsFS = R"(#version 410 core
uniform sampler2D fieldTex;  // mask field: g soft mask, a luma
uniform sampler2D physTex;   // previous (velocity, displacement)
uniform sampler2D physVTex;  // previous (spring velocity, soft mask, luma)
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;  // 0 writes the spring pair, 1 the physics pair
in vec2 uv;
out vec4 fragColor;

// The soft mask with a quarter of the luma, so texture inside the body tracks too.
float sig( vec2 q )
{
	vec4 f = texture( fieldTex, q );
	return 0.75 * f.g + 0.25 * f.a;
}

float previousSig( vec2 q )
{
	vec4 v = texture( physVTex, q );
	return 0.75 * v.b + 0.25 * v.a;
}

void main()
{
	vec2 e = fieldTexel;
	vec4 F = texture( fieldTex, uv );
	vec4 P = texture( physTex, uv );

	// Lucas-Kanade over a 5 x 5 window: solves the aperture problem of normal flow
	float Sxx = 0.0, Sxy = 0.0, Syy = 0.0, Sxt = 0.0, Syt = 0.0;
	for( int j = -2; j <= 2; j++ )
	{
		for( int i = -2; i <= 2; i++ )
		{
			vec2 q = uv + vec2( float( i ), float( j ) ) * e * 1.5;
			vec2 g = vec2( ( sig( q + vec2( e.x, 0.0 ) ) - sig( q - vec2( e.x, 0.0 ) ) ) / ( 2.0 * e.x ),
			               ( sig( q + vec2( 0.0, e.y ) ) - sig( q - vec2( 0.0, e.y ) ) ) / ( 2.0 * e.y ) );
			float t = ( sig( q ) - previousSig( q ) ) / dt;
			float w = exp( -float( i * i + j * j ) * 0.25 );
			Sxx += g.x * g.x * w;
			Sxy += g.x * g.y * w;
			Syy += g.y * g.y * w;
			Sxt += g.x * t * w;
			Syt += g.y * t * w;
		}
	}
	float tr = Sxx + Syy;
	float lambda = tr * 0.02 + 1e-3;  // Tikhonov
	float det = ( Sxx + lambda ) * ( Syy + lambda ) - Sxy * Sxy;
	vec2 vn = -vec2( ( Syy + lambda ) * Sxt - Sxy * Syt, ( Sxx + lambda ) * Syt - Sxy * Sxt ) / max( det, 1e-6 );
	vn = clamp( vn, -4.0, 4.0 );
	vn *= smoothstep( 0.03, 0.09, length( vn ) );  // keying and sensor noise is not motion

	// flow counts only where there is structure to track
	float w = smoothstep( 20.0, 200.0, tr ) * warm;

	// The body carries its velocity and its spring along: they are read where
	// this texel's piece of the body was a frame ago, by the previous velocity
	// or, where there is structure, this frame's flow. Read in place instead, an
	// edge would kick the spring of every texel it crosses, and a moving figure
	// would become a patchwork of springs kicked at different times.
	vec2 from = uv - mix( P.rg, vn, w * 0.6 ) * dt;
	vec4 Pc = texture( physTex, from );
	vec2 Vc = texture( physVTex, from ).rg;

	// A wide eight-neighbour spread makes limbs move as a whole; the body
	// counts more. The neighbours too are taken around where the body was,
	// with the soft mask of the frame that wrote them.
	vec2 nbr = vec2( 0.0 );
	float nbrW = 0.0;
	for( int k = 0; k < 8; k++ )
	{
		float angle = 6.2831853 * float( k ) / 8.0;
		vec2 q = from + vec2( cos( angle ), sin( angle ) ) * e * 2.5;
		float wk = 0.3 + texture( physVTex, q ).b;
		nbr += texture( physTex, q ).rg * wk;
		nbrW += wk;
	}
	nbr /= nbrW;

	// the body keeps its velocity longer than empty space
	float inside = smoothstep( 0.3, 0.7, F.g );
	float keep = exp( -dt * mix( 4.0, 1.5, inside ) );
	vec2 vel = mix( mix( nbr, Pc.rg, 0.35 ) * keep, vn, w * 0.6 ) * warm;
	vec2 acc = clamp( ( vel - Pc.rg ) / dt, -6.0, 6.0 );

	// damped spring, 1.6 Hz with damping ratio 0.35, driven against the acceleration
	const float stiffness = 101.0;
	float damping = 2.0 * 0.35 * sqrt( stiffness );
	vec2 sv = Vc + ( -stiffness * Pc.ba - damping * Vc - acc * 3.0 * inertia ) * dt;
	vec2 D = clamp( Pc.ba + sv * dt, -0.08, 0.08 );  // semi-implicit Euler

	if( stage < 0.5 )
		fragColor = vec4( sv * warm, F.g, F.a );
	else
		fragColor = vec4( vel, D * warm );
}
)";

}  // namespace testsupport
