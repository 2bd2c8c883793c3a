#include "shaders/wrapper_main.h"

namespace fx {

// Uses the plain built-in names; the assembly rewrites them like the rest of
// the body. Its own i_uv stays i_uv: only the effect's text is renamed.
const char* const kWrapperMain = R"(
// ---------------------------------------------------------------- framework main
void main()
{
	vec2 uv0 = i_uv / maxUV;  // 0..1 over the visible picture
	fxUV = i_uv;
	fxUV0 = i_uv;             // undisplaced, for overlays fixed to the screen

#if FX_GENERIC_INERTIA
	// ride the body with lag and overshoot, displaced as one piece
	if( Inertia > 0.0 )
	{
		vec2 Dm;
		if( fxInertiaPre > 0.5 )
		{
			Dm = texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg;  // low-passed once per frame
		}
		else
		{
			// the same 9-tap low-pass, on a golden-angle spiral
			vec2 sum = vec2( 0.0 );
			float wsum = 0.0;
			for( int k = 0; k < 9; k++ )
			{
				float angle = 2.39996 * float( k );
				float rr = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
				vec2 o = vec2( cos( angle ) * rr * resolution.y / resolution.x, sin( angle ) * rr );
				float w = k == 0 ? 2.0 : 1.0;
				sum += inertiaD( uv0 + o ) * w;
				wsum += w;
			}
			Dm = sum / wsum;
		}
		float dl = length( Dm );
		if( dl > 0.02 ) Dm *= 0.02 / dl;
		Dm *= smoothstep( 0.0015, 0.005, dl );  // no micro-jitter at rest
		fxUV = i_uv - Dm * Inertia * maxUV;
	}
#endif

	fxMainZyl();

#if FX_MAKE_3D
	if( Studio_3D > 0.001 )
		fragColor = make3DPM( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 );
#endif

#if FX_MOTION_REVEAL
	// only what moves shows the effect; elsewhere the input shows through
	if( Motion_Mode > 0.5 && Motion > 0.001 )
	{
		float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
		fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
	}
#endif

#if FX_BRAND
	fragColor = brandScreen( fragColor, uv0 );
#endif
}
)";

}  // namespace fx
