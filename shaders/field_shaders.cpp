/*
 * GLSL sources for a chain of screen passes that turn the input into a mask, motion and a
 * spring-like shift. The extraction feeds the horizontal blurs, then the vertical blurs with
 * smoothing; signal taps, the physics step, the disc low-pass and two slope-limiting runs follow,
 * each reading what the one before wrote. A second chain stabilises the input, marks the changed
 * texels and builds the reveal history from them. Passes with a memory read last frame's result
 * while writing this frame's, so the two must be separate textures: sampling the render target is
 * undefined in OpenGL. Variants are the same body joined behind different #define lines.
 */
#include "shaders/field_shaders.h"

#include "shaders/source_join.h"
#include "shaders/studio_light.h"

namespace fx {

// Luma is taken from the colour divided by its alpha, so half-transparent white still keys as
// white. The step() on alpha is needed for low keys: with lumaKey 0 an empty texel has y = 0,
// where smoothstep( -0.04, 0.04, 0 ) is 0.5, and it would count as half masked. The two lumas
// differ only where alpha is next to nothing: one tap of grey 0.5 with alpha 0 adds 0.125 to the
// premultiplied luma in g and nothing to a. Coordinates are clamped before maxUV scales them, so
// no tap is centred beyond the used part of the texture.
const char* const kMaskFS = R"(#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;
in vec2 uv;
out vec4 fragColor;

void main()
{
	int mode = int( maskMode + 0.5 );
	// four bilinear taps a quarter texel from the centre average the input over the texel
	vec2 o = fieldTexel * 0.25;
	vec2 taps[4] = vec2[4]( vec2( -o.x, -o.y ), vec2( o.x, -o.y ), vec2( -o.x, o.y ), vec2( o.x, o.y ) );
	float m = 0.0;
	float l = 0.0;
	float lp = 0.0;  // luma of the premultiplied colour, whatever the alpha: the motion field's
	for( int i = 0; i < 4; i++ )
	{
		vec4 c = texture( inputTexture, clamp( uv + taps[i], 0.0, 1.0 ) * maxUV );
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
		float y = dot( s, vec3( 0.299, 0.587, 0.114 ) );
		if( mode == 2 )
			m += 1.0;
		else if( mode == 1 )
			m += smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) * step( 1e-4, c.a );
		else
			m += c.a;
		l += y * c.a;
		lp += dot( c.rgb, vec3( 0.299, 0.587, 0.114 ) );
	}
	fragColor = vec4( m * 0.25, lp * 0.25, 0.0, l * 0.25 );
}
)";

namespace {

// The mask's small and large blurs along one axis, shared by both blur
// passes. Expects `src`, `dir` (one field texel along the axis) and `uv`
// declared before it; `pick` chooses the channel a pass blurs.
constexpr char kMaskBlurKernels[] = R"(
// small: 9 texels weighted exp( -i * i / 8 ), sigma 2 texels, in 5 fetches:
// the centre, and each pair of neighbours (1, 2) and (3, 4) on either side in
// one linear fetch placed between them by their weights
float smallBlur( float centre, vec4 pick )
{
	const float w1 = exp( -1.0 / 8.0 ), w2 = exp( -4.0 / 8.0 ), w3 = exp( -9.0 / 8.0 ), w4 = exp( -16.0 / 8.0 );
	const float nearW = w1 + w2, farW = w3 + w4;
	const float nearAt = ( w1 + 2.0 * w2 ) / nearW, farAt = ( 3.0 * w3 + 4.0 * w4 ) / farW;
	float near = dot( texture( src, uv + dir * nearAt ) + texture( src, uv - dir * nearAt ), pick );
	float far = dot( texture( src, uv + dir * farAt ) + texture( src, uv - dir * farAt ), pick );
	return ( centre + nearW * near + farW * far ) / ( 1.0 + 2.0 * ( nearW + farW ) );
}

// large: 15 taps 3 texels apart, sigma 12 texels. Every tap lies on a texel
// centre of `src`, which has this pass's size: fetched, not filtered, which
// reads the same value and costs a software rasteriser a quarter of the
// reads; the clamp repeats the edge as the clamped sampler did.
float largeBlur( vec4 pick )
{
	ivec2 size = textureSize( src, 0 );
	ivec2 texel = ivec2( gl_FragCoord.xy );
	ivec2 step = ivec2( round( dir * vec2( size ) ) ) * 3;
	float sum = 0.0;
	float sumW = 0.0;
	for( int i = -7; i <= 7; i++ )
	{
		float w = exp( -float( i * i ) / 32.0 );
		sum += w * dot( texelFetch( src, clamp( texel + step * i, ivec2( 0 ), size - 1 ), 0 ), pick );
		sumW += w;
	}
	return sum / sumW;
}
)";

// With WITH_MOTION the horizontal blurs' draw also steps the motion field,
// which reads the same extraction texel: one draw on the grid, not two.
constexpr char kBlurHead[] = R"(
uniform sampler2D src;  // the extraction
uniform vec2 dir;
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
#ifdef WITH_MOTION
uniform sampler2D prevTex;  // the previous motion field
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;  // history fade for this frame
uniform float warm;
layout( location = 1 ) out vec4 motionOut;  // (history, raw motion, luma, 1)

// Lc: the input's premultiplied luma over this texel, as the extraction holds it.
vec4 motionStep( float Lc )
{
	vec4 p = texture( prevTex, uv );
	float thr = mix( 0.14, 0.012, sens );
	float raw = smoothstep( thr, thr * 2.5 + 0.02, abs( Lc - p.b ) ) * warm;
	float nb = 0.25 * ( texture( prevTex, uv + vec2( fieldTexel.x, 0.0 ) ).r +
	                    texture( prevTex, uv - vec2( fieldTexel.x, 0.0 ) ).r +
	                    texture( prevTex, uv + vec2( 0.0, fieldTexel.y ) ).r +
	                    texture( prevTex, uv - vec2( 0.0, fieldTexel.y ) ).r );
	// trails blur out a little and fade, and never stick
	float hist = max( raw, mix( p.r, nb, 0.5 ) * decay );
	return vec4( hist, raw, Lc, 1.0 );
}
#endif
)";
// Both blurs start from the mask in r, and g of the extraction is lost when the small blur is
// written there, so the motion step has to take its luma from `c` in this draw. The small kernel
// needs linear filtering on `src`: its weights 0.882, 0.607, 0.325 and 0.135 put the two fetches
// 1.407 and 3.294 texels out, with 1.489 and 0.460 as their weights. The sum is divided by 1 + 2 *
// 1.949 = 4.898, so a flat mask keeps its value.
constexpr char kBlurMain[] = R"(
void main()
{
	vec4 c = texture( src, uv );
	const vec4 red = vec4( 1.0, 0.0, 0.0, 0.0 );
	fragColor = vec4( c.r, smallBlur( c.r, red ), largeBlur( red ), c.a );
#ifdef WITH_MOTION
	motionOut = motionStep( c.g );
#endif
}
)";

// Carries its own #version line, which GLSL wants ahead of everything but comments and white
// space, so nothing may be joined in front of this head. It also has to declare `src`, `dir` and
// `uv`, since the shared kernels that follow use those names.
constexpr char kBlurSmoothHead[] = R"(#version 410 core
uniform sampler2D src;      // the horizontal blurs
uniform sampler2D prevTex;  // the previous mask field
uniform vec2 dir;
uniform float amin;  // share of the way to the new value per frame
uniform float warm;
in vec2 uv;
out vec4 fragColor;
)";
// Blurring the horizontal results g and b once more along the other axis completes the
// two-dimensional kernels; the mask and luma stay sharp. Each channel then gets its own share of
// the way from old to new. With amin 0.3, a difference of 0.05 moves by 0.3 of itself, one of
// 0.205 by 0.8, and 0.35 or more is taken whole. The early return is not the same as a share of 1:
// mix() still multiplies the old value by 0, and a NaN or infinity there would survive that and
// stay in the history.
constexpr char kBlurSmoothMain[] = R"(
void main()
{
	vec4 h = texture( src, uv );
	vec4 c = vec4( h.r, smallBlur( h.g, vec4( 0.0, 1.0, 0.0, 0.0 ) ), largeBlur( vec4( 0.0, 0.0, 1.0, 0.0 ) ), h.a );
	if( warm < 0.5 )
	{
		// the previous side may hold anything before the warm-up is over
		fragColor = c;
		return;
	}
	vec4 p = texture( prevTex, uv );
	// big jumps are taken at once, small flicker is held
	vec4 a = clamp( amin + smoothstep( 0.06, 0.35, abs( c - p ) ), 0.0, 1.0 );
	fragColor = mix( p, c, a );
}
)";

// The order is fixed by GLSL: the kernels use `src`, `dir` and `uv` from the head, and main()
// calls the kernels. Without WITH_MOTION the text has one output and none of the motion uniforms.
constexpr auto kBlurText = JoinSource("#version 410 core\n", kBlurHead, kMaskBlurKernels, kBlurMain);
// The #define must follow #version and precede the head, whose #ifdef tests it. The motion step
// compares this frame's luma with the one the previous field kept in b. At sens 0.5 the threshold
// is 0.076 and full motion is reached at 0.076 * 2.5 + 0.02 = 0.21, so a luma change of 0.143,
// halfway between, gives raw motion 0.5. History takes the larger of raw motion and the faded
// trail, so new motion shows at once and only its end is gradual.
constexpr auto kBlurMotionText =
    JoinSource("#version 410 core\n#define WITH_MOTION 1\n", kBlurHead, kMaskBlurKernels, kBlurMain);
// No separate version string here, because kBlurSmoothHead begins with it.
constexpr auto kBlurSmoothText = JoinSource(kBlurSmoothHead, kMaskBlurKernels, kBlurSmoothMain);

}  // namespace

// The pointers reach into the joined texts above, which therefore have to stay at namespace scope:
// taken from a local or a temporary, they would dangle.
const char* const kBlurFS = kBlurText.data();
const char* const kBlurMotionFS = kBlurMotionText.data();
const char* const kBlurSmoothFS = kBlurSmoothText.data();

namespace {

// The stabiliser, and the same pass for the motion reveal, which also writes
// which texels changed since the previous frame as its second output.
constexpr char kStabBody[] = R"(
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
#ifdef WITH_CHANGE
uniform float thr;
layout( location = 1 ) out vec4 changeOut;

float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }
#endif

void main()
{
	// Both sides of the pair have this pass's size, and so has the input but
	// where a scaled output makes the stabiliser smaller: a texel each,
	// fetched, not filtered, which reads the same values and costs a software
	// rasteriser a quarter of the reads.
	ivec2 t = ivec2( gl_FragCoord.xy );
#ifdef SCALED_INPUT
	vec4 c = texture( inputTexture, uv );
#else
	vec4 c = texelFetch( inputTexture, t, 0 );
#endif
	vec4 p = texelFetch( prevTex, t, 0 );
	// alpha changes beyond 0.45 pass at once; smaller ones are damped
	float k = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
	float a = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
	// where the input is almost transparent, keep the colour of the previous frame
	vec3 s = c.a > 0.02 ? c.rgb / c.a : ( p.a > 1e-3 ? p.rgb / p.a : vec3( 0.0 ) );
	fragColor = vec4( s * a, a );
#ifdef WITH_CHANGE
	// As kRevealChangeFS compares the two stabilised frames: this one as its
	// 8-bit target stores it, the previous one texel for texel.
	vec4 now = round( clamp( fragColor, 0.0, 1.0 ) * 255.0 ) / 255.0;
	float changed = max( abs( luma( now.rgb ) - luma( p.rgb ) ), abs( now.a - p.a ) * 0.8 ) >= thr ? 1.0 : 0.0;
	changeOut = vec4( changed, 0.0, 0.0, 1.0 );
#endif
}
)";

// Only alpha is damped; the colour is this frame's, divided by its own alpha and multiplied by the
// damped one, so the result stays premultiplied. With amin 0.2, alpha going from 0.50 to 0.55 lies
// under the 0.1 threshold and moves by a fifth, to 0.51, while a jump of 0.275 moves by 0.7 of
// itself. Borrowing the previous colour at alpha 0.02 and below keeps a vanishing texel from
// turning black while its damped alpha still fades.
constexpr auto kStabText = JoinSource("#version 410 core\n", kStabBody);
// The new colour is rounded to 8 bits before the comparison because the previous one was rounded
// when it was stored: alpha 0.25 comes back as 64 / 255 = 0.251, and a still picture would
// otherwise show small differences. The test is >=, so a `thr` of 0 marks every texel as changed.
// `warm` does not act on the change map; kRevealFS applies its own.
constexpr auto kStabChangeText = JoinSource("#version 410 core\n#define WITH_CHANGE 1\n", kStabBody);
// Only the input read changes: it is filtered at `uv`, because gl_FragCoord counts texels of this
// target and would address the wrong place in an input of another size. The previous frame has the
// target's size and is still fetched.
constexpr auto kStabScaledText = JoinSource("#version 410 core\n#define SCALED_INPUT 1\n", kStabBody);
// The two defines are independent: one picks how the input is read, the other adds `thr` and the
// second output.
constexpr auto kStabScaledChangeText =
    JoinSource("#version 410 core\n#define SCALED_INPUT 1\n#define WITH_CHANGE 1\n", kStabBody);

}  // namespace

// The four texts declare the same two samplers, so one set of texture bindings serves them all.
// The two change texts also need `thr` set and a second colour attachment; the choice between
// plain and scaled follows from whether the input has the target's size.
const char* const kStabFS = kStabText.data();
const char* const kStabChangeFS = kStabChangeText.data();
const char* const kStabScaledFS = kStabScaledText.data();
const char* const kStabScaledChangeFS = kStabScaledChangeText.data();

// Luma is compared on premultiplied colour, so a fade counts as change too: white going from alpha
// 1 to 0.9 differs by 0.1 in luma and 0.08 in weighted alpha, and the larger decides. Alpha is
// needed for dark figures: black over nothing has luma 0 either way, and only its alpha shows that
// it moved. The result is strictly 0 or 1, which lets kRevealFS add up texels as a count.
const char* const kRevealChangeFS = R"(#version 410 core
uniform sampler2D curTex;   // stabilised input of this frame
uniform sampler2D prevTex;  // stabilised input of the previous frame
uniform float thr;
out vec4 fragColor;

float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }

void main()
{
	// Same size as both inputs: one texel each, no filtering.
	ivec2 t = ivec2( gl_FragCoord.xy );
	vec4 c = texelFetch( curTex, t, 0 );
	vec4 p = texelFetch( prevTex, t, 0 );
	float changed = max( abs( luma( c.rgb ) - luma( p.rgb ) ), abs( c.a - p.a ) * 0.8 ) >= thr ? 1.0 : 0.0;
	fragColor = vec4( changed, 0.0, 0.0, 1.0 );
}
)";

// The four 2 x 2 blocks overlap, so each of the nine texels is picked once: all of the lower left
// block including the centre, three of the upper right, and one corner each from the other two. Of
// nine changed texels 2 give raw motion 0, 3 give about 0.10, 4 about 0.65 and 5 give 1. The
// history weights 0.5 + 4 * 0.125 add up to 1, so the spread alone neither brightens nor darkens a
// trail; only `decay` fades it.
const char* const kRevealFS = R"(#version 410 core
uniform sampler2D changeTex;  // 1 where the texel changed since the previous frame
uniform sampler2D histTex;
uniform vec2 texel;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

void main()
{
	// The changed texels among this one and its eight neighbours, in four
	// gathers of 2 x 2 around the corners of this texel. Each gather returns
	// (x0 y1, x1 y1, x1 y0, x0 y0) of its block; the clamped edges repeat the
	// border as single taps would.
	vec4 lowerLeft  = textureGather( changeTex, uv + vec2( -0.5, -0.5 ) * texel );
	vec4 upperRight = textureGather( changeTex, uv + vec2( 0.5, 0.5 ) * texel );
	vec4 lowerRight = textureGather( changeTex, uv + vec2( 0.5, -0.5 ) * texel );
	vec4 upperLeft  = textureGather( changeTex, uv + vec2( -0.5, 0.5 ) * texel );
	float n = dot( lowerLeft, vec4( 1.0 ) ) + upperRight.x + upperRight.y + upperRight.z + lowerRight.z + upperLeft.x;
	// a lone changed texel is noise; three of nine start to count, five count fully
	float raw = smoothstep( 2.5, 5.0, n ) * warm;
	// The history 2 texels off on texel centres, fetched, not filtered: the
	// clamp repeats the edge as the clamped sampler did.
	ivec2 t = ivec2( gl_FragCoord.xy );
	ivec2 last = textureSize( histTex, 0 ) - 1;
	float hb = 0.5 * texelFetch( histTex, t, 0 ).r +
	           0.125 * ( texelFetch( histTex, min( t + ivec2( 2, 0 ), last ), 0 ).r +
	                     texelFetch( histTex, max( t - ivec2( 2, 0 ), ivec2( 0 ) ), 0 ).r +
	                     texelFetch( histTex, min( t + ivec2( 0, 2 ), last ), 0 ).r +
	                     texelFetch( histTex, max( t - ivec2( 0, 2 ), ivec2( 0 ) ), 0 ).r );
	fragColor = vec4( max( raw, hb * decay ), raw, 0.0, 1.0 );
}
)";

// The gradient is per unit of uv, not per texel, so the flow solved from it comes out in uv per
// second once the physics step divides the change by dt. With pad 3, target texel 3 lands on 0.5,
// the centre of the first grid texel, and texel 0 on -2.5, just where the flow window of that grid
// texel ends. The old signal is rebuilt from what the last physics step stored, so the weights
// 0.75 and 0.25 must agree in both places, and this pass must read that texture before it is
// replaced.
const char* const kSignalTapsFS = R"(#version 410 core
uniform sampler2D fieldTex;  // mask field: g soft mask, a luma
uniform sampler2D physVTex;  // previous (spring velocity, soft mask, luma)
uniform vec2 fieldTexel;
uniform float pad;  // texels of border around the field grid
out vec4 fragColor;

// The soft mask with a quarter of the luma, so texture inside the body tracks too.
float sig( vec2 q )
{
	vec4 f = texture( fieldTex, q );
	return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
	// This texel's centre on the field grid; the border texels lie beyond its
	// edge, where the clamped samplers repeat the edge, so that interpolating
	// these taps anywhere in the window equals sampling the signal itself.
	vec2 e = fieldTexel;
	vec2 q = ( gl_FragCoord.xy - pad ) * e;
	vec2 g = vec2( ( sig( q + vec2( e.x, 0.0 ) ) - sig( q - vec2( e.x, 0.0 ) ) ) / ( 2.0 * e.x ),
	               ( sig( q + vec2( 0.0, e.y ) ) - sig( q - vec2( 0.0, e.y ) ) ) / ( 2.0 * e.y ) );
	vec4 v = texture( physVTex, q );
	float change = sig( q ) - ( 0.75 * v.b + 0.25 * v.a );
	fragColor = vec4( g, change, 0.0 );
}
)";

namespace {

// The physics step; with WITH_STUDIO the same draw also writes what Studio 3D
// reads of the mask field around each pixel.
constexpr char kPhysicsBody[] = R"(
uniform sampler2D fieldTex;  // mask field: g soft mask, a luma
uniform sampler2D physTex;   // previous (velocity, displacement)
uniform sampler2D physVTex;  // previous (spring velocity, soft mask, luma)
uniform sampler2D tapTex;    // (gradient, signal change) with a border, 32-bit
uniform vec2 fieldTexel;
uniform vec2 tapScale;   // field uv -> tap uv: uv * tapScale + tapOffset
uniform vec2 tapOffset;
uniform float dt;
uniform float warm;
uniform float inertia;
in vec2 uv;
layout( location = 0 ) out vec4 springOut;   // (spring velocity, soft mask, luma)
layout( location = 1 ) out vec4 physicsOut;  // (velocity, displacement)
#ifdef WITH_STUDIO
uniform float relief;  // the wrapper's
layout( location = 2 ) out vec4 lightOut;  // (fxStudioLight's rgb, its rimLight)
layout( location = 3 ) out vec4 slopeOut;  // (the slope fxStudioNormal normalises, the shadows, 1)

vec4 fieldAt( vec2 p ) { return texture( fieldTex, clamp( p, 0.0, 1.0 ) ); }

// make3DPM's light, once per texel, from the same taps a pixel would take;
// the body's velocity is this step's.
void studioGrid( vec2 uv, vec4 F, vec2 vel )
{
	vec2 e2 = fieldTexel * 2.0;
	vec4 Fx1 = fieldAt( uv + vec2( e2.x, 0.0 ) );
	vec4 Fx0 = fieldAt( uv - vec2( e2.x, 0.0 ) );
	vec4 Fy1 = fieldAt( uv + vec2( 0.0, e2.y ) );
	vec4 Fy0 = fieldAt( uv - vec2( 0.0, e2.y ) );
	const vec2 hw = vec2( 0.65, 0.35 );
	vec2 gB = vec2( dot( Fx1.bg, hw ) - dot( Fx0.bg, hw ), dot( Fy1.bg, hw ) - dot( Fy0.bg, hw ) );
	vec2 gL = vec2( Fx1.a - Fx0.a, Fy1.a - Fy0.a ) * step( 0.2, F.r );
	vec2 slope = -( 7.5 * gB + 2.2 * gL ) * relief;
	float rimLight;
	lightOut = vec4( fxStudioLight( normalize( vec3( slope, 1.0 ) ), vel, F.b, rimLight ).rgb, rimLight );
	slopeOut = vec4( slope, fxStudioShadows( fieldAt( uv + fxDropShadowAt ).b, fieldAt( uv + fxContactShadowAt ).b ),
	                 1.0 );
}
#endif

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
			vec3 taps = texture( tapTex, q * tapScale + tapOffset ).xyz;
			vec2 g = taps.xy;
			float t = taps.z / dt;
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

	// one step, both sides: the spring velocity and the displacement belong together
	springOut = vec4( sv * warm, F.g, F.a );
	physicsOut = vec4( vel, D * warm );
#ifdef WITH_STUDIO
	studioGrid( uv, F, vel );
#endif
}
)";

// dt must be above zero, since both the signal change and the acceleration are divided by it.
// Where the structure sum stays below 20 the flow has no say and the carried velocity just decays:
// at 60 frames a second it keeps 0.975 per frame inside the body and 0.936 outside. The spring
// runs against the acceleration: from rest, a velocity of 0.05 reached in 1/60 s is an
// acceleration of 3, which at inertia 1 gives spring velocity -0.15 and displacement -0.0025. Soft
// mask and luma are stored along with it as the next frame's reference signal.
constexpr auto kPhysicsText = JoinSource("#version 410 core\n", kPhysicsBody);
// The light library has to come before the body, because studioGrid calls its functions.
// studioGrid runs last, as it needs the velocity this step has just solved. Its slope comes from
// plain differences between taps two texels either side, not divided by their distance: a rise of
// 0.1 in both blurs gives -0.75 * relief, tilting the normal away from the rising side. Luma adds
// relief only where the mask is at least 0.2, so the background stays flat.
constexpr auto kPhysicsStudioText =
    JoinSource("#version 410 core\n#define WITH_STUDIO 1\n", kFieldNoise, kStudioLight, kPhysicsBody);

}  // namespace

const char* const kPhysicsFS = kPhysicsText.data();
// Besides what kPhysicsFS needs, this text wants `relief` set and four colour attachments in place
// of two.
const char* const kPhysicsStudioFS = kPhysicsStudioText.data();

// `rowLength` must be the value later given to the slope limiter, which undoes this layout. With a
// 120-wide grid and rows of 1024, target texel (176, 2) is index 2224, grid column 64 of row 18.
// The square root spaces the taps so each stands for an equal area. Lengths above 0.02 are cut to
// 0.02, and small ones fade in: 0.00325 is passed on at half strength, below 0.0015 nothing is.
// Across, uv is turned into picture heights at the end: at 1920 x 1080, 0.009 becomes 0.016.
const char* const kInertiaFS = R"(#version 410 core
uniform sampler2D physTex;
uniform float aspYX;    // host viewport height / width
uniform float inertia;  // Inertia
uniform int gridWidth;  // the quarter grid this pass works out
uniform int gridHeight;
uniform int rowLength;  // texels per row of the strip it is written into
out vec4 fragColor;

// The spring displacement averaged over a disc of radius 0.04 picture heights
// (round on the picture), in 64 taps of equal area on a golden-angle spiral:
// a few texels apart, so that no single texel of the spring shows through and
// the displacement between this field's texels is as smooth as the disc.
// Then what the wrapper shifts the effect by, for the limit on its slope.
void main()
{
	// The quarter grid laid out in a few long rows, row after row: a software
	// rasteriser gives each 64 x 64 tile of a target to one thread, and the
	// grid as it is, 120 x 68 at 1080p, fills four. The texels past its end
	// are never read.
	ivec2 s = ivec2( gl_FragCoord.xy );
	int index = s.y * rowLength + s.x;
	if( index >= gridWidth * gridHeight )
	{
		fragColor = vec4( 0.0 );
		return;
	}
	vec2 uv = ( vec2( index % gridWidth, index / gridWidth ) + 0.5 ) / vec2( gridWidth, gridHeight );
	const int taps = 64;
	const mat2 turn = mat2( cos( 2.39996 ), sin( 2.39996 ), -sin( 2.39996 ), cos( 2.39996 ) );  // the golden angle
	vec2 direction = vec2( 1.0, 0.0 );
	vec2 sum = vec2( 0.0 );
	for( int k = 0; k < taps; k++ )
	{
		float rr = 0.04 * sqrt( ( float( k ) + 0.5 ) / float( taps ) );
		vec2 o = direction * rr * vec2( aspYX, 1.0 );
		sum += texture( physTex, clamp( uv + o, 0.0, 1.0 ) ).ba;
		direction = turn * direction;
	}
	vec2 Dm = sum / float( taps );
	float dl = length( Dm );
	if( dl > 0.02 ) Dm *= 0.02 / dl;
	vec2 shift = Dm * smoothstep( 0.0015, 0.005, dl ) * inertia;  // no micro-jitter at rest
	fragColor = vec4( shift.x / aspYX, shift.y, 0.0, 1.0 );  // in picture heights, the same unit across and up
}
)";

const char* const kShiftSlopeFS = R"(#version 410 core
uniform sampler2D shiftTex;  // rg: the shift in picture heights
uniform vec2 along;          // (1, 0): along rows; (0, 1): along columns
uniform int reach;           // texels within which the largest shift can fall to zero
uniform float rise;          // most the shift may change per texel, in picture heights
uniform float aspYX;
uniform float last;          // 1: write the shift in uv
uniform int gridWidth;       // the quarter grid
uniform int gridHeight;
uniform int rowLength;       // > 0: shiftTex holds the grid in rows of this many texels
out vec4 fragColor;

vec2 shiftAt( ivec2 t )
{
	t = clamp( t, ivec2( 0 ), ivec2( gridWidth, gridHeight ) - 1 );
	if( rowLength > 0 )
	{
		// (index + 0.5) / rowLength lies at least 0.5 / rowLength off a whole
		// number, far beyond a float's rounding: the row is exact, without an
		// integer division per tap
		float index = float( t.y * gridWidth + t.x );
		float row = floor( ( index + 0.5 ) / float( rowLength ) );
		t = ivec2( int( index - row * float( rowLength ) ), int( row ) );
	}
	return texelFetch( shiftTex, t, 0 ).rg;
}

// Each component of the shift moved towards zero until it changes by at most
// `rise` per texel: the largest field below it with that slope (the least of
// its neighbours plus rise times their distance) where it is positive, the
// smallest above it where negative, 0 between. In rows, then in columns.
// Every component then changes by at most 0.45 pixels a pixel across and up,
// so x - shift(x) never folds or tears the picture; where the shift is smooth
// already, nothing changes.
void main()
{
	ivec2 t = ivec2( gl_FragCoord.xy );
	ivec2 d = ivec2( along );
	vec2 low = shiftAt( t );
	vec2 high = low;
	// A texel k away moves this one only if rise * k is less than this shift
	// and the largest of the other sign together; a shift of 0 stays 0.
	float needed = low == vec2( 0.0 ) ? 0.0 : max( abs( low.x ), abs( low.y ) ) + 0.5 * rise * float( reach );
	for( int k = 1; k <= reach && rise * float( k ) < needed; k++ )
	{
		vec2 a = shiftAt( t + d * k );
		vec2 b = shiftAt( t - d * k );
		low = min( low, min( a, b ) + rise * float( k ) );
		high = max( high, max( a, b ) - rise * float( k ) );
	}
	vec2 shift = clamp( vec2( 0.0 ), low, high );  // low <= high: the middle of low, 0 and high
	fragColor = last > 0.5 ? vec4( shift.x * aspYX, shift.y, 0.0, 1.0 ) : vec4( shift, 0.0, 1.0 );
}
)";

}  // namespace fx
