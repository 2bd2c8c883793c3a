// GLSL that the common library and the physics pass share, so that Studio 3D
// lights a pixel alike whether the pixel works its light out itself (the
// library's make3DPM and rimTube3) or reads it from the field grid, where the
// physics pass works it out once per texel for the wrapper's look.
#pragma once

namespace fx {

// Value noise and the library's hashes and rotation it is made of.
inline constexpr char kFieldNoise[] = R"(
// Counter-clockwise rotation by a radians.
mat2 rot2( float a )
{
	float c = cos( a );
	float s = sin( a );
	return mat2( c, s, -s, c );
}

float hash21( vec2 p )
{
	vec3 p3 = fract( p.xyx * 0.1031 );
	p3 += dot( p3, p3.yzx + 33.33 );
	return fract( ( p3.x + p3.y ) * p3.z );
}

// Value noise on the integer lattice, in [0, 1).
float vnoise( vec2 p )
{
	vec2 i = floor( p );
	vec2 f = fract( p );
	vec2 u = f * f * ( 3.0 - 2.0 * f );
	float a = hash21( i );
	float b = hash21( i + vec2( 1.0, 0.0 ) );
	float c = hash21( i + vec2( 0.0, 1.0 ) );
	float d = hash21( i + vec2( 1.0, 1.0 ) );
	return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y );
}

// Five octaves of value noise; 0.96875 is the amplitude sum, so the result stays in [0, 1).
float fbm2( vec2 p )
{
	float s = 0.0;
	float a = 0.5;
	for( int k = 0; k < 5; k++ )
	{
		s += a * vnoise( p );
		p = rot2( 0.5 ) * p * 2.03 + 11.7;
		a *= 0.5;
	}
	return s / 0.96875;
}

)";

// Expects kFieldNoise ahead of it.
//
// fxStudioNormal( gB, gL, relief ): the surface's normal from the field's
// slopes gB and gL (gL after the mask's step) as make3DPM takes them.
//
// fxStudioHighlight( N, vel ): the clear coat and broad highlight of the key
// light, which swings with the body's velocity vel.
//
// fxStudioLight( N, vel, b, out rimLight ): with the wide blur b, the light
// that multiplies the straight colour (rgb) and fxStudioHighlight (a);
// rimLight, the strength of the rim light (fresnel times the wrapped back
// light).
//
// fxStudioShadows( drop, contact ): the drop and the contact shadow's
// coverage before the shadow amount, from the wide blur up and to the left:
// at fxDropShadowAt and fxContactShadowAt from the pixel.
//
// fxRimLevel( b, width, inset, lumpy ): the outline tube's profile at wide
// blur b before its lumps, or -2 where the tube leaves the pixel clear (the
// lumps move the profile by less than 0.6 * lumpy).
//
// fxTubeShape( pp, b, sides, width, gloss, inset, lumpy, t ): the tube at P
// position pp, on the wide blur b and its values 1.5 field texels along +x,
// -x, +y and -y (sides), at time t: (diffuse, specular, fresnel, coverage),
// all 0 where it is clear.
//
// fxTubeTerms( shape ): make3DPM's tube (dark 0.3 tint, light 1.15 tint +
// 0.05, white highlight, gloss 0.9) from its shape, colour-free: the tube is
// min( tint * x + y, 1 ) at coverage z.
inline constexpr char kStudioLight[] = R"(
vec3 fxStudioNormal( vec2 gB, vec2 gL, float relief ) { return normalize( vec3( -( 7.5 * gB + 2.2 * gL ) * relief, 1.0 ) ); }

// the key light swings with the body, so reflections slide as it moves
vec3 _studioKey( vec2 vel )
{
	vec2 bv = vel * 1.6;
	return normalize( vec3( -0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62 ) );
}

float fxStudioHighlight( vec3 N, vec2 vel )
{
	vec3 Hk = normalize( _studioKey( vel ) + vec3( 0.0, 0.0, 1.0 ) );
	float h = max( dot( N, Hk ), 0.0 );
	return 0.95 * pow( h, 110.0 ) + 0.18 * pow( h, 14.0 );
}

vec4 fxStudioLight( vec3 N, vec2 vel, float b, out float rimLight )
{
	vec3 Lk = _studioKey( vel );
	vec3 Lr = normalize( vec3( 0.75, 0.25, -0.35 ) );
	vec3 Lf = normalize( vec3( 0.5, -0.3, 0.8 ) );

	float dk = max( dot( N, Lk ), 0.0 );
	float df = max( dot( N, Lf ), 0.0 );
	float wrapR = clamp( ( dot( N, Lr ) + 0.55 ) / 1.55, 0.0, 1.0 );
	float fres = pow( 1.0 - max( N.z, 0.0 ), 2.5 );
	float ao = mix( 0.55, 1.0, smoothstep( 0.45, 0.92, b ) );
	rimLight = fres * wrapR * 0.9;
	return vec4( ( vec3( 1.0, 0.96, 0.9 ) * dk + vec3( 0.75, 0.85, 1.0 ) * df * 0.28 + 0.4 ) * ao,
	             fxStudioHighlight( N, vel ) );
}

const vec2 fxDropShadowAt = vec2( -0.02, 0.032 );
const vec2 fxContactShadowAt = vec2( -0.004, 0.006 );

float fxStudioShadows( float drop, float contact )
{
	return smoothstep( 0.05, 0.55, drop ) * 0.55 + smoothstep( 0.3, 0.6, contact ) * 0.35;
}

float fxRimLevel( float b, float width, float inset, float lumpy )
{
	if( width <= 0.001 ) return -2.0;
	float hw = 0.05 + 0.14 * width;   // half-width in b units
	float cb = 0.5 + 0.2 * inset;     // centre level
	float level = 1.0 - abs( b - cb ) / hw;
	return level + 0.6 * abs( lumpy ) < 0.0 ? -2.0 : level;
}

vec4 fxTubeShape( vec2 pp, float b, vec4 sides, float width, float gloss, float inset, float lumpy, float t )
{
	float level = fxRimLevel( b, width, inset, lumpy );
	if( level < -1.0 ) return vec4( 0.0 );
	float hw = 0.05 + 0.14 * width;
	float cb = 0.5 + 0.2 * inset;
	float nz = ( fbm2( 7.0 * pp + vec2( 0.0, 0.1 * t ) ) - 0.5 ) * lumpy * 1.2;

	float w = level + nz;
	if( w <= 0.0 ) return vec4( 0.0 );

	float wx = abs( sides.x - cb ) - abs( sides.y - cb );
	float wy = abs( sides.z - cb ) - abs( sides.w - cb );
	float prof = sqrt( clamp( w, 0.0, 1.0 ) );
	// tilts away from the centre line, steeper towards the tube's sides
	vec3 N = normalize( vec3( vec2( wx, wy ) / hw * 5.0 / max( prof, 0.2 ) + 0.6 * vec2( nz, nz ), 1.0 ) );

	vec3 Ld = normalize( vec3( -0.4, 0.6, 0.7 ) );
	float df = max( dot( N, Ld ), 0.0 );
	float sp = pow( max( dot( reflect( -Ld, N ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 20.0 + 60.0 * gloss );
	float fr = pow( 1.0 - N.z, 2.0 );
	return vec4( df, sp, fr, smoothstep( 0.0, 0.15, w ) );
}

vec3 fxTubeTerms( vec4 shape )
{
	float df = shape.x;
	float m = 0.45 + 0.7 * df;
	return vec3( ( 0.3 + 0.85 * df ) * m + 0.4025 * shape.z, 0.05 * df * m + 1.3 * shape.y + 0.0175 * shape.z, shape.w );
}
)";

}  // namespace fx
