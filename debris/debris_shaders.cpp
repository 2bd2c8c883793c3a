/*
 * Keeps the GLSL of a 96-piece particle effect whose state lives in four textures, one column per
 * piece. The update text moves living pieces and tries to respawn free ones, the atlas text stores
 * the picture patch a new piece carries, the bin text marks which pieces can touch a screen tile,
 * and the render text composites them around the effect's output. Later passes depend on earlier
 * ones: the atlas reads the spawn flag and position the update stored, and the bins must come from
 * the same state the render reads. Bins and render splice in one shared reach formula, so they
 * agree on a piece's extent.
 */
#include "debris/debris_shaders.h"

#include "shaders/source_join.h"

namespace fx {

// The four stage draws repeat the whole step, so they need identical uniforms and unchanged input
// textures; otherwise one piece's position and life come from different steps. Life runs from 1 to
// 0 in mLife * lifeS seconds: with mLife 2 and lifeS 1.4 that is 2.8. A free slot tries up to 24
// random points and takes the first on a moving outline, or a slow underside when dripping; if
// none fits it stays free. s2.z is 1 only in the step that spawned the piece. mTau, mLife and
// aspect are divisors and must not be zero.
const char* const kDebrisUpdateFS = R"(#version 410 core
uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy, mRest, mFric;
uniform float mCollide;
uniform float mFloor;
in vec2 uv;
out vec4 fragColor;

float h21( vec2 p )
{
	p = fract( p * vec2( 123.34, 456.21 ) );
	p += dot( p, p + 45.32 );
	return fract( p.x * p.y );
}

float h21( float a, float b ) { return h21( vec2( a, b ) ); }

// Central differences of the mask's large blur, 0.004 uv either side.
vec2 outlineGradient( vec2 p )
{
	const float e = 0.004;
	return vec2( texture( fieldTex, p + vec2( e, 0.0 ) ).b - texture( fieldTex, p - vec2( e, 0.0 ) ).b,
	             texture( fieldTex, p + vec2( 0.0, e ) ).b - texture( fieldTex, p - vec2( 0.0, e ) ).b );
}

void main()
{
	int idx = int( gl_FragCoord.x );
	float i = float( idx );
	vec4 s0 = texelFetch( s0Tex, ivec2( idx, 0 ), 0 );
	vec4 s1 = texelFetch( s1Tex, ivec2( idx, 0 ), 0 );
	vec4 s2 = texelFetch( s2Tex, ivec2( idx, 0 ), 0 );
	vec4 s3 = texelFetch( s3Tex, ivec2( idx, 0 ), 0 );

	vec2 pos = s0.xy;
	vec2 vel = s0.zw;
	float life = s1.x, grav = s1.y, ang = s1.z, spin = s1.w;
	float size = s2.x, phase = s2.y;
	float lifeS = s2.w > 0.1 ? s2.w : 1.0;
	float spawned = 0.0;
	float z = s3.x, zv = s3.y, tilt = s3.z, tiltV = s3.w;

	if( life > 0.0 )
	{
		// Exact linear drag toward the terminal velocity: frame-rate independent.
		float sizeMid = 0.5 * ( mSizeMin + mSizeMax );
		float tau = mTau * clamp( size / max( sizeMid, 0.0001 ), 0.35, 2.8 );
		float k = exp( -dt / tau );
		vec2 gv = vec2( 0.0, -grav * tau );
		vec2 u = vel;
		vel = gv + ( u - gv ) * k;
		vel += vec2( h21( i, seed ) - 0.5, h21( seed, i + 5.0 ) - 0.5 ) * mTurb * vec2( 1.0 / aspect, 1.0 ) * sqrt( dt ) * 4.0;
		pos += gv * dt + ( u - gv ) * tau * ( 1.0 - k );
		float age = ( 1.0 - life ) * mLife;

		// Bounce off the body, only for pieces at its depth.
		if( mCollide > 0.0 && age > 0.08 && abs( z ) < 0.28 )
		{
			vec4 F = texture( fieldTex, pos );
			if( F.r > 0.5 )
			{
				vec2 gn = outlineGradient( pos );
				vec2 gP = vec2( gn.x / aspect, gn.y );
				float gl = length( gP );
				if( gl > 1e-6 )
				{
					vec2 n = -gP / gl;
					vec2 vP = vec2( vel.x * aspect, vel.y );
					vec2 bP = texture( physTex, pos ).rg * 1.6;
					bP.x *= aspect;
					vec2 vr = vP - bP;
					float vn = dot( vr, n );
					if( vn < 0.0 )
					{
						vec2 vt = vr - vn * n;
						float r = mRest * mCollide;
						float fr = mFric * mCollide;
						vr = -r * vn * n + vt * ( 1.0 - fr );
						spin += ( vt.x * n.y - vt.y * n.x ) * 40.0 * fr;
						tiltV += abs( vn ) * 6.0 * fr;
						vP = bP + vr;
						vel = vec2( vP.x / aspect, vP.y );
					}
					float pen = max( ( F.g - 0.5 ) * 0.03, 0.0 ) + 0.004;
					pos += vec2( n.x / aspect, n.y ) * pen * mCollide;
				}
			}
		}

		// Floor: only falling pieces land on it.
		if( mFloor > 0.5 && mCollide > 0.0 && grav > 0.05 )
		{
			float fy = 0.03 + size * 0.5;
			if( pos.y < fy )
			{
				pos.y = fy;
				if( vel.y < 0.0 )
				{
					vel.y = -vel.y * mRest;
					if( vel.y < 0.06 )
						vel.y = 0.0;
					vel.x *= 1.0 - mFric * 0.7;
					spin *= 0.4;
					tiltV *= 0.3;
				}
				vel.x *= exp( -dt * 6.0 * mFric );
				tilt = mix( tilt, floor( tilt / 3.14159 + 0.5 ) * 3.14159, 0.25 );
			}
		}

		// Side walls; there is no ceiling.
		if( mCollide > 0.0 )
		{
			if( pos.x < 0.0 && vel.x < 0.0 )
			{
				pos.x = 0.0;
				vel.x = -vel.x * mRest;
			}
			if( pos.x > 1.0 && vel.x > 0.0 )
			{
				pos.x = 1.0;
				vel.x = -vel.x * mRest;
			}
		}

		zv *= k;
		z = clamp( z + zv * dt, -1.1, 3.0 );

		ang += spin * dt;
		spin *= exp( -dt / 1.5 );
		tilt += tiltV * dt;
		tiltV *= exp( -dt / 2.0 );

		life -= dt / ( mLife * lifeS );
		if( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 )
			life = 0.0;
	}
	else if( h21( i, seed ) < min( amount * 0.6 * mSpawn, 0.95 ) )
	{
		for( int j = 0; j < 24; ++j )
		{
			float fj = float( j );
			vec2 c = vec2( h21( i * 1.37 + fj, seed * 1.1 ), h21( fj * 2.11 + i, seed * 1.7 + 3.0 ) );
			vec2 bv = texture( physTex, c ).rg * 1.6;
			float spd = length( vec2( bv.x * aspect, bv.y ) );
			float edge = 1.0 - abs( texture( fieldTex, c ).b - 0.5 ) * 2.0;
			float mot = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
			if( edge < 0.35 || mot < 0.3 || texture( fxTex, c ).a < 0.6 )
				continue;
			vec2 gn = outlineGradient( c );
			float gl = length( gn );
			vec2 nout = gl > 1e-5 ? -gn / gl : vec2( 0.0 );
			bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
			if( spd < 0.15 && !drip )
				continue;
			if( drip && h21( i + 3.0, seed * 2.3 ) > 0.25 )
				continue;

			vec4 hh = vec4( h21( i, seed + 7.0 ), h21( i + 9.0, seed ), h21( seed, i * 3.0 ), h21( seed * 0.7, i + 11.0 ) );
			float strong = smoothstep( 0.15, 1.2, spd );
			pos = c;
			z = 0.0;
			life = 1.0;
			ang = 0.0;
			tilt = 0.0;
			vec2 inh = bv * mInherit * inertia;
			if( drip )
			{
				vel = vec2( 0.0, -0.05 );
				zv = 0.0;
			}
			else
			{
				vel = inh + nout * ( mPop * ( 0.6 + 0.8 * hh.z ) * ( 0.5 + strong ) ) * vec2( 1.0 / aspect, 1.0 ) * inertia
				    + ( hh.xy - 0.5 ) * vec2( 0.14 / aspect, 0.14 ) * ( 0.5 + strong );
				zv = ( hh.w - 0.5 ) * 2.0 * ( mPop * 1.8 + 0.15 ) * ( 0.4 + strong ) * inertia;
			}
			grav = ( mG >= 0.0 && mG < 0.5 ) ? 0.02 + 0.12 * hh.x : mG * ( 0.8 + 0.4 * hh.x );
			spin = ( hh.y - 0.5 ) * 2.0 * mSpin * ( 0.5 + strong );
			tiltV = ( hh.z - 0.5 ) * 2.0 * ( mSpin * 1.2 + 0.4 ) * ( 0.4 + strong );

			// Many small bits and a few big chunks; a violent move shifts the mix.
			float sMid = 0.5 * ( mSizeMin + mSizeMax );
			float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
			size = mix( sMid, target, strong * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hh.z );
			size *= exp( ( hh.w - 0.5 ) * 1.9 );
			size = clamp( size, mSizeMin * 0.4, mSizeMax * 2.0 );

			// Light pieces are flung harder, heavy ones lag.
			float massK = clamp( size / max( sMid, 0.0001 ), 0.4, 2.5 );
			if( !drip )
				vel = ( vel - inh ) / sqrt( massK ) + inh * ( 0.7 + 0.6 * fract( hh.y * 5.3 ) );

			lifeS = 0.6 + 0.8 * fract( hh.x * 7.31 + hh.w );
			phase = hh.x * 97.0;
			spawned = 1.0;
			break;
		}
	}

	if( stage < 0.5 )
		fragColor = vec4( pos, vel );
	else if( stage < 1.5 )
		fragColor = vec4( max( life, 0.0 ), grav, ang, spin );
	else if( stage < 2.5 )
		fragColor = vec4( size, phase, spawned, lifeS );
	else
		fragColor = vec4( z, zv, tilt, tiltV );
}
)";

// A tile's index is row * 12 + column, the numbering the render uses: uv (0.3, 0.4) scales to
// (3.6, 3.2), so it is piece 3 * 12 + 3 = 39, at (0.2, -0.6) in a tile spanning -1 to 1. That
// offset times the piece's size is added to its position, with x divided by aspect to keep the
// patch square. Run this after each update step: the flag lasts one step, and only then does s0
// still hold the spawn point. The target must differ from prevAtlas, since kept tiles are copied
// from it in the same draw.
const char* const kDebrisAtlasFS = R"(#version 410 core
uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;
in vec2 uv;
out vec4 fragColor;

void main()
{
	ivec2 t = ivec2( floor( uv * vec2( 12.0, 8.0 ) ) );
	int idx = clamp( t.y, 0, 7 ) * 12 + clamp( t.x, 0, 11 );
	vec4 s2 = texelFetch( s2Tex, ivec2( idx, 0 ), 0 );
	if( s2.z < 0.5 )
	{
		fragColor = texture( prevAtlas, uv );
		return;
	}
	vec2 loc = fract( uv * vec2( 12.0, 8.0 ) ) * 2.0 - 1.0;
	vec2 c = texelFetch( s0Tex, ivec2( idx, 0 ), 0 ).xy;
	fragColor = texture( fxTex, c + loc * s2.x * vec2( 1.0 / aspect, 1.0 ) );
}
)";

namespace {

// What the bins and the render both work out of a piece: how far from its
// centre it can draw. Expects mShape, mStretch, mExpand, mFlutA and lastDt
// declared before it.
constexpr char kPieceReach[] = R"(
// How much farther than the reach a small piece's edge reaches once it is
// widened to a pixel's footprint (the render's edgeHalf and rayHalf): 1.95
// pixels past its outline, stretched by the piece's travel and shutter, less
// the 0.2 sizes the reach leaves beyond the largest outline (the leaf's, 1.09
// sizes, melting to 1.35 times that). The glowing shapes and the blocks keep
// their edges.
float edgeReach( float pixelP, float spd, float sz0 )
{
	if( mShape > 3 && mShape != 7 )
		return 0.0;
	return max( 2.0 * pixelP * ( 1.0 + mStretch * spd * 8.0 + spd * lastDt * 0.5 / max( sz0, 1e-4 ) ) - 0.2 * sz0, 0.0 );
}

// The circle around a piece's centre, in P, outside which it draws nothing:
// its outline at its stretch, growth and melt, its flutter's sway at its
// perspective, its travel over the shutter, and its widened edge.
float pieceReach( float sz0, float spd, float persp, float pixelP )
{
	return sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 * persp + spd * lastDt * 1.5
	       + edgeReach( pixelP, spd, sz0 );
}
)";

// These declarations have to precede the shared reach functions, which use mShape, mStretch,
// mExpand, mFlutA and lastDt without declaring them. Those uniforms, aspect and binCells must hold
// the values the render gets, or the two passes compute different circles for the same piece.
// binCells may be fractional, because multiplying it by 16 has to give back the viewport size: for
// 1080 rows it is 67.5, which makes a pixel 1 / 1080 high. The output needs 32-bit float channels,
// which hold whole numbers exactly up to 2^24 and so carry 24 flag bits each; half floats would
// lose bits.
constexpr char kBinHead[] = R"(#version 410 core
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;
uniform float lastDt;
uniform float mStretch, mExpand, mFlutA;
uniform int mShape;
uniform vec2 binCells;
in vec2 uv;
out vec4 fragColor;

)";
constexpr char kBinMain[] = R"(
// Squared distance from p to the box lo..hi, 0 inside it.
float boxDistance2( vec2 p, vec2 lo, vec2 hi )
{
	vec2 d = max( max( lo - p, p - hi ), 0.0 );
	return dot( d, d );
}

void main()
{
	// This texel's screen tile in P space, one render pixel wider on every
	// side: the render finds a pixel's tile in float and may round across.
	vec2 tile = floor( gl_FragCoord.xy );
	vec2 pixel = 1.0 / ( binCells * 16.0 );
	vec2 lo = tile / binCells - pixel;
	vec2 hi = ( tile + 1.0 ) / binCells + pixel;
	vec2 loP = vec2( lo.x * aspect, lo.y );
	vec2 hiP = vec2( hi.x * aspect, hi.y );
	vec2 C = vec2( aspect * 0.5, 0.5 );

	uvec4 bins = uvec4( 0u );
	for( int idx = 0; idx < 96; ++idx )
	{
		// Free pieces draw nothing and cast no shadow (a NaN life is drawn, as the render does).
		vec4 s1 = texelFetch( s1Tex, ivec2( idx, 0 ), 0 );
		if( s1.x <= 0.0 )
			continue;
		vec4 s0 = texelFetch( s0Tex, ivec2( idx, 0 ), 0 );
		vec4 s2 = texelFetch( s2Tex, ivec2( idx, 0 ), 0 );
		vec4 s3 = texelFetch( s3Tex, ivec2( idx, 0 ), 0 );

		// The render's reach circle, a little larger so rounding never drops a piece.
		float persp = 2.0 / max( 2.0 + s3.x, 0.35 );
		vec2 cp = C + ( vec2( s0.x * aspect, s0.y ) - C ) * persp;
		float spd = length( vec2( s0.z * aspect, s0.w ) * persp );
		float sz0 = s2.x * persp;
		float ext = pieceReach( sz0, spd, persp, pixel.y );
		float reach = ext * 1.001 + 1e-5;
		bool hit = !( boxDistance2( cp, loP, hiP ) > reach * reach );

		// The floor shadow, only as far as its weight could still show in
		// 8 bits: peak * exp(-q / w) >= 1/510 within q <= w * log(510 * peak).
		float hgt = s0.y - 0.03;
		if( !hit && lo.y < 0.08 && s1.x >= 0.001 && hgt < 0.2 )
		{
			float peak = exp( -max( hgt, 0.0 ) * 12.0 ) * 0.5;
			float w = max( sz0 * sz0 * 2.0, 1e-6 );
			float qMax = w * log( peak * 510.0 );
			vec2 d = max( max( loP - vec2( cp.x, 0.03 ), vec2( cp.x, 0.03 ) - hiP ), 0.0 );
			hit = !( d.x * d.x + 25.0 * d.y * d.y > qMax * 1.001 + 1e-7 );
		}

		if( hit )
			bins[idx / 24] |= 1u << uint( idx % 24 );
	}
	fragColor = vec4( bins );
}
)";

// The order of the parts is fixed: the head carries the #version line, which must come before any
// other GLSL, then the uniforms, then the reach functions that read them, then main, which calls
// pieceReach. Being constexpr, the text is joined when the program is built and costs nothing at
// run time. Change the reach formula in kPieceReach rather than in either main, so the render
// follows. As an example of its result, a still piece of sz0 0.02 without growth or flutter
// reaches 0.02 * 1.7 = 0.034, about 37 pixels in a 1080-row viewport.
constexpr auto kBinText = JoinSource(kBinHead, kPieceReach, kBinMain);

}  // namespace

// The text is a named constant at namespace scope so that its characters outlive every use of this
// pointer; taking data() from a temporary join could leave it dangling. A const pointer defined at
// namespace scope is private to its source file by default, and it is the extern declaration in
// the included header that gives this one external linkage. It therefore has to sit outside the
// unnamed namespaces around it, which is why they are closed and reopened here.
const char* const kDebrisBinFS = kBinText.data();

namespace {

// The globals start afresh for each pixel and carry results from one drawPiece call to the next,
// so main reads them only after its loop. Colours are premultiplied: unpm divides the alpha out
// and returns its fallback where alpha is near zero. readLight averages four points around the
// pixel and weighs the colour by coverage: an average alpha of 0.5 gives 0.65. Callers of atlasAt
// that vary the tile point clamp it to 0.02..0.98; on a 32-texel tile that leaves 0.64 texel at
// the border, more than the half texel linear filtering needs to avoid the neighbouring tile.
constexpr char kRenderHead[] = R"(#version 410 core
uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D binTex;
uniform float useBins;
uniform vec2 binCells;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float lastDt;
uniform float mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
// A program made for one piece shape has it as a constant, and the compiler
// drops the other shapes' code.
#ifdef PIECE_SHAPE
const int mShape = PIECE_SHAPE;
#else
uniform int mShape;
#endif
in vec2 uv;
out vec4 fragColor;

const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 );

float h21( vec2 p )
{
	p = fract( p * vec2( 123.34, 456.21 ) );
	p += dot( p, p + 45.32 );
	return fract( p.x * p.y );
}

float h21( float a, float b ) { return h21( vec2( a, b ) ); }

vec3 unpm( vec4 c, vec3 fallback ) { return c.a > 0.001 ? c.rgb / c.a : fallback; }

// atan that is defined at the origin on every GPU.
float satan( float y, float x ) { return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x ); }

// Point t (0..1 each way) of a piece's 12 x 8 atlas tile.
vec4 atlasAt( vec2 tile, vec2 t ) { return texture( atlasTex, ( tile + t ) / vec2( 12.0, 8.0 ) ); }

float maxOf( vec3 v ) { return max( max( v.r, v.g ), v.b ); }

// What the pieces add to this pixel, in index order: the layers in front of
// and behind the effect, their glow, and the strongest floor shadow.
vec4 front = vec4( 0.0 );
vec4 back = vec4( 0.0 );
vec3 glowF = vec3( 0.0 );
vec3 glowB = vec3( 0.0 );
float floorShadow = 0.0;

// The light around this pixel and the floor's bounce light below it are the
// same for every piece: read once, when the first piece shows here.
bool lightRead = false;
vec3 env = vec3( 0.0 );
vec3 floorLight = vec3( 0.0 );

void readLight()
{
	if( lightRead )
		return;
	lightRead = true;
	vec2 ex = vec2( 0.05 / aspect, 0.0 );
	vec2 ey = vec2( 0.0, 0.05 );
	vec4 envS = texture( fxTex, uv + ex ) + texture( fxTex, uv - ex ) + texture( fxTex, uv + ey ) + texture( fxTex, uv - ey );
	env = unpm( envS / 4.0, vec3( 0.0 ) ) * min( envS.a / 4.0 + 0.15, 1.0 );
	floorLight = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env ) * 0.25;
}

)";
constexpr char kRenderMain[] = R"(
// An edge 1 - smoothstep( c - h, c + h, d ) is drawn at least as wide as the
// pixel's footprint, so a small piece converges to the large one scaled
// down: a smoothstep 1.3 pixels wide spreads like a pixel's box (their
// variances, w * w / 20 and 1 / 12, agree). `grad` is how fast d runs per
// piece unit, pixelL a pixel in piece units. Large pieces keep h0.
float edgeHalf( float h0, float pixelL, float grad ) { return max( h0, 0.65 * pixelL * grad ); }

// edgeHalf for a round shape's outline r = R(angle) in the foreshortened
// frame, on the ray through lf: how fast r - R runs there per piece unit,
// k = R' / R its slope over the angle at the outline (at most 1.73, a
// triangle's). Where the piece is seen edge on that can ask for more than
// 1.95 pixels along the ray, the most edgeReach allows for: that much then.
float rayHalf( float h0, float pixelL, vec2 lf, float r, float k, float fore )
{
	vec2 n = r > 1e-6 ? lf / r : vec2( 1.0, 0.0 );
	vec2 g = n + k * vec2( n.y, -n.x );
	float run = length( vec2( g.x / fore, g.y ) );
	float stretch = length( vec2( n.x * fore, n.y ) );
	return min( edgeHalf( h0, pixelL, run ), max( h0, 1.95 * pixelL / stretch ) );
}

// What such an edge covers along a ray, the integral of its coverage times
// r dr (round shapes) or dr (the leaf across its width).
float roundCover( float c, float h )
{
	float q = clamp( c / h, 0.0, 1.0 );
	return c >= h ? 0.5 * c * c + 0.1 * h * h : h * h * ( 0.05 + q * ( 0.1875 + q * ( 0.25 + q * ( 0.125 - 0.0125 * q * q ) ) ) );
}
float flatCover( float c, float h )
{
	float q = clamp( c / h, -1.0, 1.0 );
	return c >= h ? c : h * ( 0.1875 + q * ( 0.5 + q * ( 0.375 - 0.0625 * q * q ) ) );
}

// The edge widened to hh, scaled to cover what the design's h0 covers along
// the same ray: a piece smaller than a pixel keeps its weight, spread out.
float roundEdge( float d, float c, float h0, float hh )
{
	return ( 1.0 - smoothstep( c - hh, c + hh, d ) ) * ( roundCover( c, h0 ) / roundCover( c, hh ) );
}
float flatEdge( float d, float c, float h0, float hh )
{
	return ( 1.0 - smoothstep( c - hh, c + hh, d ) ) * ( flatCover( c, h0 ) / max( flatCover( c, hh ), 1e-12 ) );
}

// Whether a whole (not melting) piece of this shape leaves its coverage at
// exactly 0 this far from its centre: r in the foreshortened frame lf, rl in
// the piece frame l (never longer, as foreshortening only stretches). Each
// bound is the shape's largest outline below; the glowing shapes have none.
// Each is moved out by the most its edge widens there, pixelL a pixel in
// piece units: along the ray rayHalf's 1.95 pixels of the picture (rl / r of
// an lf unit), across the leaf edgeHalf's 0.65 / fore.
bool beyondOutline( float r, float rl, float pixelL, float fore )
{
	float ray = 1.95 * pixelL * r / max( rl, 1e-9 );
	if( mShape == 0 )
		return r - max( ray - 0.03, 0.0 ) >= 0.94;  // chunk: 0.72 + 0.14 + 0.08
	if( mShape == 1 )
		return r - max( ray - 0.015, 0.0 ) >= 0.82;  // shard: 0.82 at the corners
	if( mShape == 2 )
		return r - max( 0.65 * pixelL / fore - 0.025, 0.0 ) >= 1.09;  // leaf: |lf.y| <= 1 and |lf.x| < 0.42
	if( mShape == 7 )
		return rl - max( 0.65 * pixelL - 0.15, 0.0 ) >= 1.0;  // grain
	if( mShape == 8 )
		return rl >= 1.0;  // block: its box is 0.7 < 1 / sqrt(2)
	return false;
}

void drawPiece( int idx, vec2 P, bool shiny )
{
	vec2 C = vec2( aspect * 0.5, 0.5 );
	float i = float( idx );
	vec4 s0 = texelFetch( s0Tex, ivec2( idx, 0 ), 0 );
	vec4 s2 = texelFetch( s2Tex, ivec2( idx, 0 ), 0 );
	vec4 s3 = texelFetch( s3Tex, ivec2( idx, 0 ), 0 );
	float z = s3.x;

	// Pinhole camera two picture heights in front of the picture.
	float persp = 2.0 / max( 2.0 + z, 0.35 );
	vec2 cp = C + ( vec2( s0.x * aspect, s0.y ) - C ) * persp;
	vec2 vP = vec2( s0.z * aspect, s0.w ) * persp;
	float spd = length( vP );
	float sz0 = s2.x * persp;
	// One pixel of the host viewport the render draws, in P.
	float pixelP = 1.0 / ( binCells.y * 16.0 );
	float ext = pieceReach( sz0, spd, persp, pixelP );
	vec2 dp0 = P - cp;

	// Contact shadow on the floor, whether or not the piece reaches this pixel.
	if( uv.y < 0.08 )
	{
		float hgt = s0.y - 0.03;
		if( hgt < 0.2 )
		{
			float s = texelFetch( s1Tex, ivec2( idx, 0 ), 0 ).x >= 0.001 ? 1.0 : 0.0;
			vec2 sp = vec2( P.x - cp.x, ( P.y - 0.03 ) * 5.0 );
			floorShadow = max( floorShadow, exp( -dot( sp, sp ) / max( sz0 * sz0 * 2.0, 1e-6 ) ) * exp( -max( hgt, 0.0 ) * 12.0 ) * s * 0.5 );
		}
	}

	if( dot( dp0, dp0 ) > ext * ext )
		return;
	vec4 s1 = texelFetch( s1Tex, ivec2( idx, 0 ), 0 );
	float life = s1.x;
	if( life <= 0.0 )
		return;

	float age = ( 1.0 - life ) * mLife;
	float ph = s2.y;
	float endB = 1.0 - smoothstep( 0.0, 0.5, life );
	float sz = sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB );

	// Only the fluttering materials sway: the others skip the sines.
	vec2 fl = vec2( 0.0 );
	float swayA = 0.0, swayT = 0.0;
	if( mFlutW > 0.0 )
	{
		fl = vec2( mFlutA / max( mFlutW, 0.001 ) * sin( mFlutW * age + ph ), 0.0 ) * persp;
		swayA = 0.7 * sin( mFlutW * age + ph * 1.3 );
		swayT = 0.9 * sin( mFlutW * 0.7 * age + ph );
	}
	vec2 dp = dp0 - fl;

	// One frame of shutter, stretched along the travel.
	float blurLen = spd * lastDt * 0.5 / max( sz, 0.0001 );
	if( spd > 0.0001 && mShape != 3 && mShape != 6 )
	{
		vec2 e = vP / spd;
		dp = dp - e * dot( dp, e ) * ( 1.0 - 1.0 / ( 1.0 + blurLen ) );
	}

	if( mQuant > 0.5 )
	{
		float q = max( sz, 0.004 );
		dp = P - ( floor( cp / q ) + 0.5 ) * q;
	}

	float ang = s1.z + swayA;
	float tilt = s3.z + swayT;
	float ct = cos( tilt );
	float fore = max( abs( ct ), mShape == 2 ? 0.38 : 0.2 );

	float ca = cos( ang );
	float sa = sin( ang );
	vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;
	vec2 lf = vec2( l.x / fore, l.y );
	// A pixel in piece units.
	float pixelL = pixelP / sz;
	// Most pixels a piece reaches lie past its outline, where it adds exactly
	// nothing until it melts: skip its shading there.
	if( endB == 0.0 && beyondOutline( length( lf ), length( l ), pixelL, fore ) )
		return;

	vec3 n = normalize( vec3( ca * sin( tilt ), sa * sin( tilt ), ct ) );
	float dif = abs( dot( n, Lk ) );
	float backside = ct < 0.0 ? 0.62 : 1.0;
	readLight();

	vec2 tile = vec2( float( idx % 12 ), float( idx / 12 ) );
	vec2 tuv = clamp( lf * 0.5 + 0.5, 0.02, 0.98 );

	float m = 0.0;
	vec4 c = vec4( 0.0 );
	float emissive = 0.0;
	float thick = 0.0;
	float r = length( lf );

	if( mShape == 0 )
	{
		// Irregular chunk.
		// The outline's angle terms from the ray's direction, 3 and 5 times its angle.
		vec2 d = r > 1e-6 ? lf / r : vec2( 1.0, 0.0 );
		vec2 d2 = d * d;
		vec2 a3 = d * vec2( 4.0 * d2.x - 3.0, 3.0 - 4.0 * d2.y );
		vec2 a5 = d * ( ( 16.0 * d2 - 20.0 ) * d2 + 5.0 );
		vec2 p1 = vec2( cos( ph ), sin( ph ) ), p2 = vec2( cos( ph * 1.7 ), sin( ph * 1.7 ) );
		float rr = 0.72 + 0.14 * ( a3.y * p1.x + a3.x * p1.y ) + 0.08 * ( a5.y * p2.x + a5.x * p2.y );
		float k = ( 0.42 * ( a3.x * p1.x - a3.y * p1.y ) + 0.4 * ( a5.x * p2.x - a5.y * p2.y ) ) / rr;
		m = roundEdge( r, rr - 0.03, 0.03, rayHalf( 0.03, pixelL, lf, r, k, fore ) );
		thick = smoothstep( rr - 0.12 - ( 1.0 - fore ) * 0.25, rr - 0.04, r ) * 0.35;
		c = atlasAt( tile, tuv );
	}
	else if( mShape == 1 )
	{
		// Polygon shard with 3, 4 or 5 sides and a polished cut edge.
		float nn = 3.0 + floor( fract( ph * 0.37 ) * 3.0 );
		float th = satan( lf.y, lf.x ) + ph;
		float cn = cos( 3.14159 / nn ), phi = mod( th, 6.28318 / nn ) - 3.14159 / nn;
		float rp = cn / cos( phi );
		// tan( phi ), from the cosine rp holds.
		float k = sign( phi ) * sqrt( max( rp * rp / ( cn * cn ) - 1.0, 0.0 ) );
		m = roundEdge( r, 0.82 * rp - 0.015, 0.015, rayHalf( 0.015, pixelL, lf, r, k, fore ) );
		thick = smoothstep( 0.82 * rp - 0.1 - ( 1.0 - fore ) * 0.35, 0.82 * rp - 0.02, r );
		c = atlasAt( tile, tuv );
		c.rgb += 0.3 * thick * c.a;
	}
	else if( mShape == 2 )
	{
		// Leaf with a midrib, one half darker.
		float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
		m = abs( lf.y ) <= 1.0 ? flatEdge( abs( lf.x ), w - 0.025, 0.025, edgeHalf( 0.025, pixelL, 1.0 / fore ) ) : 0.0;
		thick = smoothstep( w - 0.1, w - 0.02, abs( lf.x ) ) * 0.25;
		c = atlasAt( tile, tuv );
		c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
		c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -lf.x * lf.x * 90.0 ) * c.a;
	}
	else if( mShape == 3 )
	{
		// Droplet: a clear sphere stretched along its travel.
		vec2 e = spd > 0.0001 ? vP / spd : vec2( 0.0, -1.0 );
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		q.x = q.x / ( 1.0 + mStretch * spd * 8.0 + blurLen );
		float rq = length( q );
		float gradQ = rq > 1e-6 ? length( vec2( q.x / ( 1.0 + mStretch * spd * 8.0 + blurLen ), q.y ) ) / rq : 1.0;
		m = roundEdge( rq, 0.925, 0.075, edgeHalf( 0.075, pixelP / sz, gradQ ) );
		c = atlasAt( tile, vec2( 0.5 ) );
		vec3 body = unpm( c, vec3( 0.6 ) );
		vec3 nd = vec3( q * 0.9, sqrt( max( 1.0 - dot( q, q ) * 0.81, 0.0 ) ) );
		float rim = 1.0 - nd.z;
		float fr = rim * rim * rim;
		vec3 col = mix( body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr );
		col += 1.6 * pow( max( reflect( -Lk, nd ).z, 0.0 ), 50.0 );
		c = vec4( col, 0.85 + 0.15 * fr );
	}
	else if( mShape == 4 )
	{
		// Cloud puff: three soft lobes rolling around each other.
		float rot = age * ( 0.6 + 0.4 * fract( ph ) );
		vec2 o1 = vec2( cos( ph + rot ), sin( ph + rot ) ) * 0.45;
		vec2 o2 = vec2( cos( ph * 1.7 - rot ), sin( ph * 1.7 - rot ) ) * 0.4;
		float rl = length( l );
		m = ( exp( -rl * rl * 2.2 ) + 0.7 * exp( -dot( l - o1, l - o1 ) * 3.0 ) + 0.6 * exp( -dot( l - o2, l - o2 ) * 3.5 ) ) * 0.32;
		c = atlasAt( tile, clamp( l * 0.15 + 0.5, 0.02, 0.98 ) );
		c = vec4( unpm( c, vec3( 0.5 ) ), 1.0 );
		emissive = mAdditive;
	}
	else if( mShape == 5 )
	{
		// Light glint: a core and a cross of two rays.
		float rl = length( l );
		float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + ph * 5.0 );
		m = ( exp( -rl * rl * 14.0 ) + ( exp( -abs( l.x ) * 22.0 ) * exp( -l.y * l.y * 1.5 ) + exp( -abs( l.y ) * 22.0 ) * exp( -l.x * l.x * 1.5 ) ) * 0.5 ) * mix( 1.0, tw, mTwinkle );
		c = atlasAt( tile, vec2( 0.5 ) );
		c = vec4( mix( unpm( c, vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ) * 1.6, 1.0 );
		emissive = 1.0;
	}
	else if( mShape == 6 )
	{
		// Spark streak: a bright head with a tail, cooling from white to red.
		vec2 e = spd > 0.0001 ? vP / spd : vec2( 0.0, 1.0 );
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		float len = 1.0 + mStretch * spd * 14.0 + blurLen;
		float along = clamp( q.x / len, -1.0, 0.3 );
		m = exp( -q.y * q.y * 6.0 ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) );
		m *= mix( 1.0, 0.7 + 0.3 * sin( ptime * 30.0 + ph * 7.0 ), mTwinkle );
		c = atlasAt( tile, vec2( 0.5 ) );
		float cool = smoothstep( 0.0, 1.0, age / max( mLife, 0.001 ) );
		c = vec4( mix( mix( unpm( c, vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 ) * 1.8, vec3( 1.0, 0.35, 0.08 ), cool * 0.6 ), 1.0 );
		emissive = 1.0;
	}
	else if( mShape == 7 )
	{
		// Soft grain.
		m = roundEdge( length( l ), 0.85, 0.15, edgeHalf( 0.15, pixelL, 1.0 ) );
		c = atlasAt( tile, vec2( 0.5 ) );
		c = vec4( unpm( c, vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( i, 3.0 ) ), 1.0 );
	}
	else
	{
		// Pixel block that blinks off in about 18 % of the 1/15 s slots.
		if( h21( i, floor( ptime * 15.0 ) ) < 0.18 )
			return;
		vec2 lq = dp / sz;
		float box = max( abs( lq.x ), abs( lq.y ) );
		m = box <= 0.7 ? 1.0 : 0.0;
		thick = box >= 0.55 ? 0.4 : 0.0;
		c = atlasAt( tile, clamp( lq * 0.5 + 0.5, 0.02, 0.98 ) );
	}

	if( emissive < 0.5 && mShape != 3 )
	{
		vec3 alb = unpm( c, vec3( 0.5 ) );
		float nearFloor = exp( -max( s0.y - 0.03, 0.0 ) * 10.0 );
		vec3 floorBounce = floorLight * nearFloor;
		vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + env * alb * 0.45 + floorBounce * alb;
		col = mix( col, col * 0.55, thick );
		if( shiny )
			col += 0.8 * pow( max( reflect( -Lk, n ).z, 0.0 ), 40.0 );
		c = vec4( min( col, 1.0 ) * c.a, c.a );
	}

	c.rgb *= 0.72 + 0.56 * fract( ph * 3.17 );
	if( mShape == 4 )
	{
		float grow = 1.0 + mExpand * ( 1.0 - life );
		m = m / ( grow * grow );
	}
	if( mShape == 5 )
		m = m + 0.18 / ( 1.0 + dot( l, l ) * 10.0 );

	// The edges melt into a soft blob that fades out.
	float blob = exp( -dot( lf, lf ) * 1.6 ) * 0.85;
	m = mix( m, min( m, blob ) + blob * 0.35, endB ) * ( 1.0 - 0.85 * endB );

	float dof = clamp( abs( z ) * 0.35, 0.0, 0.6 );
	m *= 1.0 - dof * 0.35;
	if( z > 0.0 )
		c.rgb *= 1.0 - clamp( z * 0.18, 0.0, 0.45 );

	m *= smoothstep( 0.0, 0.3, life ) / ( 1.0 + blurLen * 0.3 );
	if( m <= 0.001 )
		return;

	bool inFront = z < -0.05;
	if( emissive > 0.0 )
	{
		if( inFront )
			glowF += c.rgb * m * emissive;
		else
			glowB += c.rgb * m * emissive;
		c *= 1.0 - emissive;
	}
	c *= m;
	if( inFront )
		front = c + front * ( 1.0 - c.a );
	else
		back = c + back * ( 1.0 - c.a );
}

void main()
{
	vec4 f = texture( fxTex, uv );
	bool shiny = mShape == 1 || mShape == 3 || mShape == 8;
	vec2 P = vec2( uv.x * aspect, uv.y );

	// The pieces that can reach this pixel's screen tile, 24 to a channel;
	// without the bins every piece is visited.
	vec4 bins = vec4( 16777215.0 );
	if( useBins > 0.5 )
		bins = texelFetch( binTex, min( ivec2( uv * binCells ), textureSize( binTex, 0 ) - 1 ), 0 );

	// One loop, one piece per turn, lowest index first. A driver that runs
	// a loop's body for every lane until all lanes are done (software GL
	// does) pays as many bodies as the busiest lane has pieces, at least one;
	// a loop per channel paid four more, one per channel and exit.
	uvec4 left = uvec4( bins );
	if( any( notEqual( left, uvec4( 0u ) ) ) )
	{
		do
		{
			int idx;
			if( left.x != 0u )
			{
				idx = findLSB( left.x );
				left.x &= left.x - 1u;
			}
			else if( left.y != 0u )
			{
				idx = 24 + findLSB( left.y );
				left.y &= left.y - 1u;
			}
			else if( left.z != 0u )
			{
				idx = 48 + findLSB( left.z );
				left.z &= left.z - 1u;
			}
			else
			{
				idx = 72 + findLSB( left.w );
				left.w &= left.w - 1u;
			}
			drawPiece( idx, P, shiny );
		} while( any( notEqual( left, uvec4( 0u ) ) ) );
	}

	vec4 gB = vec4( glowB, clamp( maxOf( glowB ), 0.0, 1.0 ) );
	vec4 gF = vec4( glowF, clamp( maxOf( glowF ), 0.0, 1.0 ) );
	vec4 behind = back + gB * ( 1.0 - back.a );
	behind = behind + vec4( 0.0, 0.0, 0.0, floorShadow ) * ( 1.0 - behind.a );
	vec4 res = f + behind * ( 1.0 - f.a );
	vec4 infront = front + gF * ( 1.0 - front.a );
	vec4 o = infront + res * ( 1.0 - infront.a );
	o.a = clamp( o.a, 0.0, 1.0 );
	fragColor = vec4( clamp( o.rgb, vec3( 0.0 ), vec3( o.a ) ), o.a );
}
)";

// The middle part is the same constant the bin text uses, so both passes compile one formula, and
// drawPiece feeds it the same perspective, speed and pixel height. Keep those inputs in step with
// the loop in kBinMain: if this side's circle grew alone, pieces would end in straight cuts along
// 16-pixel tile edges. The widened edge matters only for small pieces: at 1080 rows, a still one
// of sz0 0.002 in a shape that widens gains 2 / 1080 - 0.0004, about 0.0015, while at 0.02 the
// difference is negative and clamps to 0.
constexpr auto kRenderText = JoinSource(kRenderHead, kPieceReach, kRenderMain);

}  // namespace

// As it stands this text defines no PIECE_SHAPE, so mShape is a uniform that must be set, from 0
// to 8; the final else draws a block for every value not named before it. A single-shape text
// needs its define after the #version line, which GLSL requires first, and before the #ifdef that
// tests it. Its bins must be built with the same mShape, because edgeReach returns 0 for shapes 4,
// 5, 6 and 8. With useBins off, each channel starts at 16777215, which is 24 set bits, so all 96
// pieces are visited and binTex is not read.
const char* const kDebrisRenderFS = kRenderText.data();

}  // namespace fx
