#include "effects/led_frame/led_frame_shader.h"

namespace fx {

// Parameters: Frame, Size, Glow, Hue, Saturation, Volume_3D, Mix.
const char* const kLEDFrameFS = R"(// ---------------------------------------------------------------- IMAG helpers
// uv over the picture, its P position, pixel size, the picture's premultiplied
// sample s4, alpha a, straight colour s and its luma L.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM( uv ); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3( 0.0 ); float L = luma( s )

vec3 S( vec2 p ) { return srcRGB( p ); }
float LU( vec2 p ) { return luma( srcRGB( p ) ); }
float tick( float r ) { return floor( time * r ); }
float grain( float amt ) { return ( hash21( gl_FragCoord.xy + fract( time * 13.7 ) * 97.0 ) - 0.5 ) * amt; }

vec3 rgb2hsv( vec3 c )
{
	vec4 K = vec4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
	vec4 p = mix( vec4( c.bg, K.wz ), vec4( c.gb, K.xy ), step( c.b, c.g ) );
	vec4 q = mix( vec4( p.xyw, c.r ), vec4( c.r, p.yzx ), step( p.x, c.r ) );
	float d = q.x - min( q.w, q.y );
	return vec3( abs( q.z + ( q.w - q.y ) / ( 6.0 * d + 1e-10 ) ), d / ( q.x + 1e-10 ), q.x );
}

vec3 hsv2rgb( vec3 c )
{
	vec3 p = abs( fract( c.x + vec3( 0.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 );
	return c.z * mix( vec3( 1.0 ), clamp( p - 1.0, 0.0, 1.0 ), c.y );
}

vec3 hueRGB( float h, float sat ) { return hsv2rgb( vec3( fract( h ), sat, 1.0 ) ); }
float contrastF( float v, float c ) { return clamp( ( v - 0.5 ) * ( 1.0 + 2.0 * c ) + 0.5, 0.0, 1.0 ); }

// Sobel magnitude of the picture's luma, r pixels apart.
float edgeMag( vec2 uv, float r )
{
	vec2 o = r / resolution;
	float tl = LU( uv + vec2( -o.x, o.y ) );
	float tc = LU( uv + vec2( 0.0, o.y ) );
	float tr = LU( uv + vec2( o.x, o.y ) );
	float ml = LU( uv + vec2( -o.x, 0.0 ) );
	float mr = LU( uv + vec2( o.x, 0.0 ) );
	float bl = LU( uv + vec2( -o.x, -o.y ) );
	float bc = LU( uv + vec2( 0.0, -o.y ) );
	float br = LU( uv + vec2( o.x, -o.y ) );
	float gx = ( tr + 2.0 * mr + br ) - ( tl + 2.0 * ml + bl );
	float gy = ( tl + 2.0 * tc + tr ) - ( bl + 2.0 * bc + br );
	return length( vec2( gx, gy ) );
}

// Blur of radius r pixels: the centre and two rings of eight taps.
vec3 blurR( vec2 uv, float r )
{
	vec3 c = 2.0 * S( uv );
	float w = 2.0;
	for( int i = 0; i < 8; i++ )
	{
		float an = float( i ) * 0.785398 + 0.39;
		vec2 d = vec2( cos( an ), sin( an ) ) / resolution;
		c += S( uv + d * r ) + 1.5 * S( uv + 0.5 * d * r );
		w += 2.5;
	}
	return c / w;
}

// Cellular noise: distances to the nearest and second nearest cell point.
vec2 vor( vec2 q )
{
	float d1 = 9.0;
	float d2 = 9.0;
	for( int oy = -1; oy <= 1; oy++ )
	{
		for( int ox = -1; ox <= 1; ox++ )
		{
			vec2 id = floor( q ) + vec2( float( ox ), float( oy ) );
			float d = length( q - id - hash22( id ) );
			if( d < d1 )
			{
				d2 = d1;
				d1 = d;
			}
			else if( d < d2 )
			{
				d2 = d;
			}
		}
	}
	return vec2( d1, d2 );
}

// Volume shading, then the blend with the untouched picture by Mix.
vec4 finish( vec3 col, float alpha, vec2 uv )
{
	vec4 o = srcPM( uv );
	vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
	vec3 c = mix( orig, clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 ), Mix );
	float aa = mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
	return safePM( vec4( c * aa, aa ) );
}
// An LED's value v (dot plus halo) under its flicker fl: the colour, clamped,
// times the coverage, and the coverage.
vec4 ledLight( float v, float fl, vec3 lc )
{
	float cover = clamp( v, 0.0, 1.0 );
	return vec4( clamp( lc * v * fl * 1.8, 0.0, 1.0 ) * cover, cover );
}

// One LED at grid position g: a dot with an edge 0.1 cells plus 2 soft wide, on
// its halo. Blend 0 mixes the dot's and the halo's values across the edge, the
// look at 10 pixels a cell and more; blend 1 mixes their pictures by the dot's
// coverage, which keeps the cell's mean light when the edge is blurred wide.
vec4 ledAt( vec2 g, float soft, float blend, vec3 lc )
{
	vec2 f = fract( g ) - 0.5;
	float fl = 0.7 + 0.3 * sin( time * 3.0 + hash21( floor( g ) ) * 20.0 );  // own phase per LED
	float d = length( f );
	float dotv = 1.0 - smoothstep( 0.22 - soft, 0.32 + soft, d );
	float halo = exp( -6.0 * d ) * Glow * 0.6;
	vec4 plain = ledLight( dotv + halo, fl, lc );
	if( blend <= 0.0 ) return plain;
	return mix( plain, mix( ledLight( halo, fl, lc ), ledLight( 1.0 + halo, fl, lc ), dotv ), blend );
}
// ---------------------------------------------------------------- end IMAG helpers

void main()
{
	SETUP;
	float A = ASPECT();
	vec2 c = ( uv - 0.5 ) * vec2( A, 1.0 );  // P units, origin at the centre

	// inner box; outside < 0 inside it, >= 0 in the border
	vec2 hb = vec2( A, 1.0 ) * 0.5 - Frame;
	vec2 dd = abs( c ) - hb;
	float outside = max( dd.x, dd.y );

	vec3 lc = hsv2rgb( vec3( Hue, Saturation, 1.0 ) );
	vec3 col;
	float alpha;
#if defined( LED_INSET )
	const bool inset = true;   // the draw of the pixels inside the box (the effect's region)
#elif defined( LED_BORDER )
	const bool inset = false;  // and of those in the border
#else
	bool inset = outside < 0.0;
#endif
	if( inset )
	{
		// the whole picture stretched into the box, glowing along its edge
		vec2 q = 0.5 + c / ( 2.0 * hb );
		vec4 c4 = srcPM( q );
		float glow = exp( 30.0 * outside ) * Glow * 0.5;
		col = ( c4.a > 1e-4 ? c4.rgb / c4.a : vec3( 0.0 ) ) + lc * glow;
		alpha = max( c4.a, glow );
	}
	else
	{
		// LED grid from the lower left corner, pitch Size pixels of a 1080-line picture
		float cs = Size / 1080.0;
		vec2 g = P / cs;
		float px = 1.0 / ( cs * max( resolution.y, 1.0 ) );  // one pixel, in cells
		// The mean over the pixel's footprint, n x n points each with an edge as
		// wide as its share: below 10 pixels a cell the dot's own edge would be
		// narrower than a pixel, and the grid fades to its mean coverage instead of
		// beating against the pixels. From 10 pixels a cell on: one point, as drawn.
		int n = int( clamp( ceil( px / 0.25 ), 1.0, 16.0 ) );
		float share = px / float( n );
		float soft = max( share - 0.1, 0.0 ) * 0.5;
		float blend = smoothstep( 0.1, 0.2, px );
#ifdef LED_ONE_POINT
		// n is 1 in every frame drawn with this define (the effect's frame
		// switch): the loop's one point, without the loop, which a software
		// rasteriser pays for on every pixel even when it runs once.
		vec4 sum = ledAt( g, soft, blend, lc );
#else
		vec4 sum = vec4( 0.0 );
		for( int j = 0; j < n; j++ )
			for( int i = 0; i < n; i++ )
				sum += ledAt( g + ( vec2( float( i ), float( j ) ) + 0.5 - 0.5 * float( n ) ) * share, soft, blend, lc );
		sum /= float( n * n );
#endif
		col = sum.a > 1e-4 ? sum.rgb / sum.a : vec3( 0.0 );
		alpha = sum.a;
	}
	fragColor = finish( col, alpha, uv );
}
)";

}  // namespace fx
