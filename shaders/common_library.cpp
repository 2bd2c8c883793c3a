/*
 * Joins five pieces of GLSL into one constant text of helper functions and uniforms for effect
 * shaders. The helpers read the input picture, a mask field with its blurs, and textures of
 * motion, physics and earlier frames, then shade and composite the result. Picture and mask reads
 * pass through srcPM and field, which clamp the position; _fieldSlopes turns the field into
 * slopes, from which vol3D and make3DPM derive their normals. Colours mostly travel premultiplied:
 * helpers divide by alpha to work on straight colour, with black for almost transparent pixels,
 * and multiply it back in afterwards.
 */
#include "shaders/common_library.h"

#include "shaders/source_join.h"
#include "shaders/studio_light.h"

namespace fx {

namespace {

// Everything between the raw-string delimiters is shader text, its comments included, and a
// closing bracket directly followed by a double quote would end it early. This piece declares
// uniforms and geometry helpers that later pieces use, such as maskField, fieldTexel and ASPECT.
// At 1920 x 1080 ASPECT is about 1.778, so toP takes uv (1, 1) to (1.778, 1) and toUV reverses it;
// distances in P are then equal in both directions. stateCell and preCell clamp the texel index
// because p = 1 on a 64-texel side gives 64, one past the last index, 63.
constexpr char kLibraryHead[] = R"(// ---------------------------------------------------------------- ZylFX common
// Expects ahead of it: resolution, time, inputTexture and the parameter
// uniforms Scope, Mask_Source, Luma_Key, Inertia. Colours named *PM are
// premultiplied; straight colour is rgb / a, black where a <= 1e-4.

// ---- framework uniforms and their samplers
uniform vec2 maxUV;            // uv * maxUV = input texture coordinate
uniform sampler2D maskField;   // r mask, g small blur, b large blur, a luma
uniform vec2 fieldTexel;       // one mask-field texel in uv
uniform float beatClock;       // host bars elapsed, fractional

uniform sampler2D motionField; // r history, g raw motion, b luma
vec4 motionAt( vec2 p ) { return texture( motionField, clamp( p, 0.0, 1.0 ) ); }

uniform sampler2D physField;   // rg body velocity (uv/s), ba spring displacement (uv)
vec2 bodyVel( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).rg; }
vec2 inertiaD( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).ba; }

uniform sampler2D stateTex;    // effect memory of the previous frame
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;    // past frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;

vec4 echoAt( int i, vec2 p )
{
	vec2 q = clamp( p, 0.0, 1.0 );
	if( i == 0 ) return texture( echoTex0, q );
	if( i == 1 ) return texture( echoTex1, q );
	if( i == 2 ) return texture( echoTex2, q );
	return texture( echoTex3, q );
}

vec4 stateAt( vec2 p ) { return texture( stateTex, clamp( p, 0.0, 1.0 ) ); }

// Unfiltered texel under p, so per-cell data is read exactly.
vec4 stateCell( vec2 p )
{
	ivec2 s = textureSize( stateTex, 0 );
	ivec2 t = clamp( ivec2( p * vec2( s ) ), ivec2( 0 ), s - 1 );
	return texelFetch( stateTex, t, 0 );
}

uniform sampler2D preTex;      // pre-pass result, drawn smaller
uniform vec2 preTexel;

vec4 preAt( vec2 p ) { return texture( preTex, clamp( p, 0.0, 1.0 ) ); }

vec4 preCell( vec2 p )
{
	ivec2 s = textureSize( preTex, 0 );
	ivec2 t = clamp( ivec2( p * vec2( s ) ), ivec2( 0 ), s - 1 );
	return texelFetch( preTex, t, 0 );
}

// ---- geometry: uv is 0..1 over the picture, P is uv with x scaled by the aspect
#define PI 3.14159265359
#define TAU 6.28318530718

float ASPECT() { return resolution.x / max( resolution.y, 1.0 ); }
float PX() { return 1.0 / max( resolution.y, 1.0 ); }
vec2 toP( vec2 uv ) { return vec2( uv.x * ASPECT(), uv.y ); }
vec2 toUV( vec2 P ) { return vec2( P.x / ASPECT(), P.y ); }

// ---- hashes, all in [0, 1)
float hash11( float p )
{
	p = fract( p * 0.1031 );
	p *= p + 33.33;
	p *= p + p;
	return fract( p );
}

)";

// After the shared noise of kFieldNoise.
constexpr char kLibraryMiddle[] = R"(
vec2 hash22( vec2 p )
{
	vec3 p3 = fract( p.xyx * vec3( 0.1031, 0.1030, 0.0973 ) );
	p3 += dot( p3, p3.yzx + 33.33 );
	return fract( ( p3.xx + p3.yz ) * p3.zy );
}

vec3 hash32( vec2 p )
{
	vec3 p3 = fract( p.xyx * vec3( 0.1031, 0.1030, 0.0973 ) );
	p3 += dot( p3, p3.yxz + 33.33 );
	return fract( ( p3.xxy + p3.yzz ) * p3.zyx );
}

// ---- noise
// 3D simplex noise, mod-289 permutation, kernel radius 0.6, scale 42.
vec3 _m289( vec3 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 _m289( vec4 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 _perm( vec4 x ) { return _m289( ( x * 34.0 + 1.0 ) * x ); }
vec4 _tis( vec4 r ) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise( vec3 v )
{
	const vec2 C = vec2( 1.0 / 6.0, 1.0 / 3.0 );

	// skew to the simplex cell and rank the corner offsets
	vec3 i = floor( v + dot( v, C.yyy ) );
	vec3 x0 = v - i + dot( i, C.xxx );
	vec3 g = step( x0.yzx, x0.xyz );
	vec3 l = 1.0 - g;
	vec3 i1 = min( g, l.zxy );
	vec3 i2 = max( g, l.zxy );
	vec3 x1 = x0 - i1 + C.xxx;
	vec3 x2 = x0 - i2 + C.yyy;
	vec3 x3 = x0 - 0.5;

	i = _m289( i );
	vec4 p = _perm( _perm( _perm(
		i.z + vec4( 0.0, i1.z, i2.z, 1.0 ) ) +
		i.y + vec4( 0.0, i1.y, i2.y, 1.0 ) ) +
		i.x + vec4( 0.0, i1.x, i2.x, 1.0 ) );

	// gradients on a 7 x 7 grid
	float n_ = 0.142857142857;
	vec3 ns = n_ * vec3( 2.0, 0.5, 1.0 ) - vec3( 0.0, 1.0, 0.0 );
	vec4 j = p - 49.0 * floor( p * ns.z * ns.z );
	vec4 x_ = floor( j * ns.z );
	vec4 y_ = floor( j - 7.0 * x_ );
	vec4 x = x_ * ns.x + ns.y;
	vec4 y = y_ * ns.x + ns.y;
	vec4 h = 1.0 - abs( x ) - abs( y );
	vec4 b0 = vec4( x.xy, y.xy );
	vec4 b1 = vec4( x.zw, y.zw );
	vec4 s0 = floor( b0 ) * 2.0 + 1.0;
	vec4 s1 = floor( b1 ) * 2.0 + 1.0;
	vec4 sh = -step( h, vec4( 0.0 ) );
	vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
	vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
	vec3 g0 = vec3( a0.xy, h.x );
	vec3 g1 = vec3( a0.zw, h.y );
	vec3 g2 = vec3( a1.xy, h.z );
	vec3 g3 = vec3( a1.zw, h.w );
	vec4 norm = _tis( vec4( dot( g0, g0 ), dot( g1, g1 ), dot( g2, g2 ), dot( g3, g3 ) ) );
	g0 *= norm.x;
	g1 *= norm.y;
	g2 *= norm.z;
	g3 *= norm.w;

	vec4 m = max( 0.6 - vec4( dot( x0, x0 ), dot( x1, x1 ), dot( x2, x2 ), dot( x3, x3 ) ), 0.0 );
	m = m * m;
	return 42.0 * dot( m * m, vec4( dot( g0, x0 ), dot( g1, x1 ), dot( g2, x2 ), dot( g3, x3 ) ) );
}

// Four octaves of simplex noise mapped to about 0..1.
float fbm3( vec3 p )
{
	float s = 0.0;
	float a = 0.5;
	for( int k = 0; k < 4; k++ )
	{
		s += a * snoise( p );
		p = p * 2.02 + vec3( 5.1, 1.7, 9.3 );
		a *= 0.5;
	}
	return 0.5 + 0.5 * s / 0.9375;
}

// ---- input picture and mask
float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }

// Clamped first, so positions outside the picture read its border, not the
// unused part of a larger host texture.
vec4 srcPM( vec2 p ) { return texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV ); }

vec3 srcRGB( vec2 p )
{
	vec4 c = srcPM( p );
	return c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
}

// Person mask at full resolution; the same modes as the mask-field pass.
float maskAt( vec2 p )
{
	vec4 c = srcPM( p );
	if( Scope < 0.5 ) return 1.0;  // full frame
	int m = int( Mask_Source + 0.5 );
	if( m == 1 )                   // luma key; transparent pixels never pass
	{
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
		return smoothstep( Luma_Key - 0.04, Luma_Key + 0.04, luma( s ) ) * step( 1e-4, c.a );
	}
	if( m == 2 ) return 1.0;       // whole picture
	return c.a;                    // alpha
}

// Mask field: r mask, g soft (small blur), b wide (large blur), a luma.
vec4 field( vec2 p ) { return texture( maskField, clamp( p, 0.0, 1.0 ) ); }

// ---- 2D to 3D
// Field slopes over two texels each side, not divided by the distance:
// gB of the dome height 0.65 b + 0.35 g, gL of luma inside the mask, gM of the mask edge.
void _fieldSlopes( vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM )
{
	vec2 e = fieldTexel * 2.0;
	F = field( uv );
	vec4 Fx1 = field( uv + vec2( e.x, 0.0 ) );
	vec4 Fx0 = field( uv - vec2( e.x, 0.0 ) );
	vec4 Fy1 = field( uv + vec2( 0.0, e.y ) );
	vec4 Fy0 = field( uv - vec2( 0.0, e.y ) );
	const vec2 hw = vec2( 0.65, 0.35 );
	gB = vec2( dot( Fx1.bg, hw ) - dot( Fx0.bg, hw ), dot( Fy1.bg, hw ) - dot( Fy0.bg, hw ) );
	gL = vec2( Fx1.a - Fx0.a, Fy1.a - Fy0.a ) * step( 0.2, F.r );
	gM = vec2( Fx1.r - Fx0.r, Fy1.r - Fy0.r );
}

// Volume look for a straight colour: one key light, rim and specular, measured
// against what a flat surface gets so that a flat field leaves col unchanged.
vec3 vol3D( vec3 col, vec2 uv, float amt )
{
	if( amt <= 0.001 ) return col;
	vec4 F;
	vec2 gB, gL, gM;
	_fieldSlopes( uv, F, gB, gL, gM );

	vec3 N = normalize( vec3( -( 7.0 * gB + 1.2 * gM + 1.8 * gL ), 1.0 ) );
	vec3 Ld = normalize( vec3( -0.45, 0.55, 0.7 ) );
	vec3 H = normalize( Ld + vec3( 0.0, 0.0, 1.0 ) );
	float flatD = 0.3 + 1.0 * Ld.z;
	float flatS = pow( H.z, 40.0 );

	float dif = ( 0.3 + 1.0 * clamp( dot( N, Ld ), 0.0, 1.0 ) ) / flatD;
	float rim = pow( 1.0 - clamp( N.z, 0.0, 1.0 ), 1.6 );
	float spc = max( pow( clamp( dot( N, H ), 0.0, 1.0 ), 40.0 ) - flatS, 0.0 );
	float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep( 0.0, 0.6, F.b );

	vec3 lit = col * dif * ao + ( 0.6 * col + 0.4 ) * rim * 0.7 + spc * 0.55;
	return mix( col, lit, amt * smoothstep( 0.02, 0.25, F.r + 0.5 * F.g ) );
}

vec4 vol3DPM( vec4 pm, vec2 uv, float amt )
{
	vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3( 0.0 );
	return vec4( vol3D( c, uv, amt ) * pm.a, pm.a );
}

// Gradient of field channel ch per uv unit, pointing into the person.
vec2 fieldGrad( vec2 p, int ch )
{
	vec2 e = fieldTexel * 1.5;
	vec4 a = field( p + vec2( e.x, 0.0 ) );
	vec4 b = field( p - vec2( e.x, 0.0 ) );
	vec4 c = field( p + vec2( 0.0, e.y ) );
	vec4 d = field( p - vec2( 0.0, e.y ) );
	return vec2( a[ch] - b[ch], c[ch] - d[ch] ) / ( 2.0 * e );
}

// ---- colour and compositing
// Four-stop gradient map over t in 0..1.
vec3 grad4( float t, vec3 a, vec3 b, vec3 c, vec3 d )
{
	float u = clamp( t, 0.0, 1.0 ) * 3.0;
	if( u < 1.0 ) return mix( a, b, u );
	if( u < 2.0 ) return mix( b, c, u - 1.0 );
	return mix( c, d, u - 2.0 );
}

// 0xRRGGBB to a colour.
vec3 hex( int h ) { return vec3( float( ( h >> 16 ) & 255 ), float( ( h >> 8 ) & 255 ), float( h & 255 ) ) / 255.0; }

vec4 outPM( vec3 c, float a )
{
	float a1 = clamp( a, 0.0, 1.0 );
	return vec4( clamp( c, 0.0, 1.0 ) * a1, a1 );
}

// Final guard of an effect's output: no NaN or inf reaches the host, and
// rgb <= a so it composites without bright fringes.
vec4 safePM( vec4 c )
{
	if( any( isnan( c ) ) || any( isinf( c ) ) ) return vec4( 0.0 );
	vec4 k = clamp( c, 0.0, 1.0 );
	return vec4( min( k.rgb, vec3( k.a ) ), k.a );
}

vec4 over( vec4 top, vec4 under ) { return top + under * ( 1.0 - top.a ); }
// ---------------------------------------------------------------- end common

// ---- physics in P space
vec2 bodyVelP( vec2 p )
{
	vec2 v = bodyVel( p ) * 1.6;  // the same gain make3DPM uses
	return vec2( v.x * ASPECT(), v.y );
}

// Spring lag and overshoot in P units, scaled by the Inertia parameter.
vec2 inertiaP( vec2 p )
{
	vec2 d = inertiaD( p );
	return vec2( d.x * ASPECT(), d.y ) * Inertia;
}

)";

// Studio 3D and what follows it, after the shared light of kStudioLight.
constexpr char kLibraryTail[] = R"(
// ---- Studio 3D
// The wide blur 1.5 field texels along +x, -x, +y and -y of p.
vec4 _wideSides( vec2 p )
{
	vec2 e = fieldTexel * 1.5;
	return vec4( field( p + vec2( e.x, 0.0 ) ).b, field( p - vec2( e.x, 0.0 ) ).b, field( p + vec2( 0.0, e.y ) ).b,
	             field( p - vec2( 0.0, e.y ) ).b );
}

// Studio 3D on the field grid, written by the physics pass in frames the look
// is on, for the wrapper's make3DPM and its relief (the library's own
// functions never read it): (fxStudioLight's rgb, its rimLight), and (the
// slope fxStudioNormal normalises, -( 7.5 gB + 2.2 gL ) * relief, and
// fxStudioShadows).
uniform sampler2D studioLight;
uniform sampler2D studioSlope;

// Glossy tube along a level line of the wide blur; premultiplied.
vec4 rimTube3( vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy )
{
	vec4 shape = fxTubeShape( uv * vec2( resolution.x / resolution.y, 1.0 ), field( uv ).b, _wideSides( uv ), width,
	                          gloss, inset, lumpy, time );
	float df = shape.x;
	vec3 col = mix( c0, c1, df ) * ( 0.45 + 0.7 * df ) + hi * shape.y * ( 0.4 + gloss ) + c1 * shape.z * 0.35;

	// The light reaches 1.15 x the tint plus a white highlight: past 1 on a
	// light figure, and so past the coverage once premultiplied.
	return vec4( min( col, vec3( 1.0 ) ) * shape.w, shape.w );
}

// make3DPM at uv with its light (fxStudioLight, its rimLight), its tube
// (fxTubeTerms) and its fxStudioShadows there.
vec4 _make3DLit( vec4 fx, vec2 uv, vec4 light, float rimLight, vec3 tube, float shadows, float relief, float shadow )
{
	vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3( 0.0 );
	float cm = max( c.r, max( c.g, c.b ) );
	vec3 hueC = cm > 1e-3 ? c / cm : vec3( 1.0 );
	vec3 lit = c * light.rgb + vec3( 1.0, 0.97, 0.92 ) * light.a + mix( vec3( 0.65, 0.8, 1.0 ), hueC, 0.65 ) * rimLight;
	lit = 1.0 - exp( -1.7 * lit );                                   // filmic, never clips
	// 18% away from grey; a saturated colour would leave 0..1 (pure yellow's blue
	// goes negative), so the push stays inside it
	lit = clamp( mix( vec3( dot( lit, vec3( 0.299, 0.587, 0.114 ) ) ), lit, 1.18 ), 0.0, 1.0 );
	vec4 r = vec4( mix( c, lit, clamp( 1.1 * relief, 0.0, 1.0 ) ) * fx.a, fx.a );

	// outline tube tinted by the effect, or by the picture just inside the outline
	vec4 res = r;
	if( tube.z > 0.0 )
	{
		vec4 sides = _wideSides( uv );
		// fieldGrad( uv, 2 ), from the same taps
		vec2 g = vec2( sides.x - sides.y, sides.z - sides.w ) / ( 2.0 * ( fieldTexel * 1.5 ) );
		vec2 inw = length( g ) > 1e-3 ? normalize( g ) * 0.015 : vec2( 0.0 );
		vec4 s4 = srcPM( uv + inw );
		vec3 tint = fx.a > 0.25 ? c : ( s4.a > 1e-3 ? s4.rgb / s4.a : vec3( 0.6 ) );
		res = over( vec4( min( tint * tube.x + tube.y, vec3( 1.0 ) ) * tube.z, tube.z ), r );
	}

	// light from the upper left: drop shadow and contact shadow to the lower right
	float shadowA = clamp( shadows * shadow, 0.0, 0.9 ) * ( 1.0 - res.a );
	return over( res, vec4( 0.0, 0.0, 0.0, shadowA ) );
}

// Studio look: three-light shading with clear coat and filmic tone map, an
// outline tube of the effect's own colour, and a drop and contact shadow.
vec4 make3DPM( vec4 fx, vec2 uv, float relief, float edge, float shadow )
{
	vec4 F;
	vec2 gB, gL, gM;
	_fieldSlopes( uv, F, gB, gL, gM );
	float rimLight;
	vec4 light = fxStudioLight( fxStudioNormal( gB, gL, relief ), bodyVel( uv ), F.b, rimLight );
	vec4 shape = fxTubeShape( uv * vec2( resolution.x / resolution.y, 1.0 ), F.b, _wideSides( uv ), edge, 0.9, 0.35,
	                          0.55, time );
	float shadows = fxStudioShadows( field( uv + fxDropShadowAt ).b, field( uv + fxContactShadowAt ).b );
	return _make3DLit( fx, uv, light, rimLight, fxTubeTerms( shape ), shadows, relief, shadow );
}

// make3DPM with its light read from the studio grid, made there for the
// wrapper's relief. The diffuse and rim light are smooth at the field's scale:
// worked out once per texel, interpolated. The clear coat's highlight is too
// narrow for that, but its normal comes from slopes, which interpolate between
// texels as the pixels' own taps would: the pixel normalises and lights them.
// The shadows follow the wide blur far off: smooth, from the grid too. The
// tube's normal magnifies the wide blur's slope, which ripples from texel to
// texel (its taps lie 3 texels apart), so each pixel makes its own tube.
vec4 fxMake3DGrid( vec4 fx, vec2 uv, float relief, float edge, float shadow )
{
	vec2 p = clamp( uv, 0.0, 1.0 );
	vec4 light = texture( studioLight, p );
	vec4 slope = texture( studioSlope, p );
	vec3 N = normalize( vec3( slope.xy, 1.0 ) );
	vec4 shape = fxTubeShape( uv * vec2( resolution.x / resolution.y, 1.0 ), field( uv ).b, _wideSides( uv ), edge, 0.9,
	                          0.35, 0.55, time );
	return _make3DLit( fx, uv, vec4( light.rgb, fxStudioHighlight( N, bodyVel( uv ) ) ), light.a, fxTubeTerms( shape ),
	                   slope.z, relief, shadow );
}

// ---- head-up overlay
// Lays premultiplied hud onto straight col with coverage alpha; soft edges
// stay right over transparent areas.
void hudOver( inout vec3 col, inout float alpha, vec4 hud )
{
	float na = hud.a + alpha * ( 1.0 - hud.a );
	if( na > 1e-4 ) col = ( hud.rgb + col * alpha * ( 1.0 - hud.a ) ) / na;
	alpha = na;
}

// ---- brand kit
uniform sampler2D brandTex;    // one text line per row band, coverage in r
uniform vec4 brandRow[16];     // x used u width, y v top, z v bottom, w width in line heights
uniform int brandLines;
uniform sampler2D brandLogo;   // premultiplied, mipmapped, v flipped
uniform vec4 brandLogoInfo;    // x loaded, y aspect, z placement, w opacity
uniform vec4 brandLogoPos;     // xy offset, z size factor, w line spacing

float brandW( int k )
{
	if( k < 0 || k >= brandLines || k >= 16 ) return 0.0;
	return brandRow[k].w;
}

// Coverage of line k at q, in line heights from its bottom-left corner.
float brandInk( int k, vec2 q )
{
	if( k < 0 || k >= brandLines || k >= 16 ) return 0.0;
	vec4 row = brandRow[k];
	if( q.y < 0.0 || q.y > 1.0 || q.x < 0.0 || q.x > row.w ) return 0.0;
	float u = q.x / max( row.w, 1e-4 ) * row.x;
	float v = mix( row.z, row.y, q.y );
	return texture( brandTex, vec2( u, v ) ).r;
}

float brandText( int k, vec2 P, vec2 org, float h ) { return brandInk( k, ( P - org ) / h ); }
float brandL( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org, h ); }
float brandR( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org - vec2( brandW( k ) * h, 0.0 ), h ); }
float brandC( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org - vec2( brandW( k ) * h * 0.5, 0.0 ), h ); }

// Bold: thickened away from the aligned edge, so that edge stays put.
float brandLB( int k, vec2 P, vec2 org, float h, float b )
{
	if( b <= 0.0 ) return brandL( k, P, org, h );
	return max( brandL( k, P, org, h ), brandL( k, P - vec2( b * 0.075 * h, 0.0 ), org, h ) );
}

float brandRB( int k, vec2 P, vec2 org, float h, float b )
{
	if( b <= 0.0 ) return brandR( k, P, org, h );
	return max( brandR( k, P, org, h ), brandR( k, P + vec2( b * 0.075 * h, 0.0 ), org, h ) );
}

bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && int( brandLogoInfo.z + 0.5 ) == 1; }
float brandLogoAsp() { return max( brandLogoInfo.y, 0.05 ); }

// The mip level is explicit: logos are drawn inside per-pixel branches, where
// automatic derivatives are undefined on some drivers.
vec4 brandLogoPML( vec2 q, float lod )
{
	if( !brandHasLogo() || q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0 ) return vec4( 0.0 );
	return textureLod( brandLogo, vec2( q.x, 1.0 - q.y ), lod ) * brandLogoInfo.w;
}

float brandLogoLod( float h ) { return max( 0.0, log2( max( brandLogoPos.w, 1.0 ) / max( h * resolution.y, 1.0 ) ) ); }
vec4 brandLogoPM( vec2 q ) { return brandLogoPML( q, 0.0 ); }

vec4 brandLogoAt( vec2 P, vec2 org, float h )
{
	return brandLogoPML( ( P - org ) / vec2( h * brandLogoAsp(), h ), brandLogoLod( h ) );
}

float brandLogoGap( float h ) { return brandWithText() ? h * 1.25 * brandLogoPos.z * brandLogoAsp() + h * 0.35 : 0.0; }

vec4 brandLogoBeside( vec2 P, vec2 textOrg, float h )
{
	if( !brandWithText() ) return vec4( 0.0 );
	float lh = h * 1.25 * brandLogoPos.z;
	vec2 org = vec2( textOrg.x - brandLogoGap( h ), textOrg.y + ( h - lh ) * 0.5 ) + brandLogoPos.xy * h * 3.0;
	return brandLogoAt( P, org, lh );
}

vec4 brandLogoAfter( vec2 P, vec2 textOrg, float h, float textW )
{
	if( !brandWithText() ) return vec4( 0.0 );
	float lh = h * 1.25 * brandLogoPos.z;
	vec2 org = vec2( textOrg.x + textW + h * 0.35, textOrg.y + ( h - lh ) * 0.5 ) + brandLogoPos.xy * h * 3.0;
	return brandLogoAt( P, org, lh );
}

// Screen-anchored logo (placements 2..6) over the finished colour c.
vec4 brandScreen( vec4 c, vec2 uv )
{
	int pl = int( brandLogoInfo.z + 0.5 );
	if( brandLogoInfo.x < 0.5 || pl < 2 ) return c;
	float A = ASPECT();
	float h = 0.16 * brandLogoPos.z;
	float w = h * brandLogoAsp();
	if( w > A * 0.92 )  // keep the aspect, fit 92% of the width
	{
		h = h * A * 0.92 / w;
		w = A * 0.92;
	}
	const float m = 0.045;
	vec2 org;
	if( pl == 2 ) org = vec2( m, 1.0 - m - h );
	else if( pl == 3 ) org = vec2( A - m - w, 1.0 - m - h );
	else if( pl == 4 ) org = vec2( m, m );
	else if( pl == 5 ) org = vec2( A - m - w, m );
	else org = vec2( ( A - w ) * 0.5, ( 1.0 - h ) * 0.5 );
	org += brandLogoPos.xy * vec2( A, 1.0 );
	vec4 l = brandLogoAt( toP( uv ), org, h );
	return l + c * ( 1.0 - l.a );
}
)";

// GLSL needs a function declared before its use, so the order counts: the tail calls field, srcPM
// and over from the middle, and the middle calls inertiaD from the head. make3DPM and fxMake3DGrid
// both end in _make3DLit and pass fxTubeShape the same 0.9, 0.35 and 0.55; change these together
// or the two looks drift apart. In brandScreen an oversized logo shrinks with its aspect kept:
// with ASPECT 1.778, size factor 1 and logo aspect 20, height 0.16 gives width 3.2, over the limit
// of 1.636, so the height becomes about 0.082.
constexpr auto kLibraryText = JoinSource(kLibraryHead, kFieldNoise, kLibraryMiddle, kStudioLight, kLibraryTail);

}  // namespace

// Points into the constant above, which has static storage, so the pointer stays valid for the
// whole run and must not be freed. The text is not a shader by itself: the uniforms resolution,
// time, inputTexture, Scope, Mask_Source, Luma_Key and Inertia have to be declared ahead of it,
// because functions in it use them without declaring them. Names it defines at global scope, such
// as field, over, hex, luma and the macros PI and TAU, are taken for any code placed after it.
const char* const kCommonLibrary = kLibraryText.data();

}  // namespace fx
