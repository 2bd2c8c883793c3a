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
		fxUV = i_uv - texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg * maxUV;  // made once per frame on the field grid
#endif

	fxMainZyl();

#if FX_MAKE_3D
	if( Studio_3D > 0.001 )
		fragColor = fxMake3DGrid( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 );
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
