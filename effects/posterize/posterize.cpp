// Posterize: the picture in a few flat tones per channel, where the effect shows.
#include "framework/effect.h"

namespace {

// Levels: tones per channel. The input is read through srcPM at positions
// from i_uv, which the framework moves with the body's inertia.
const char* const kPosterizeFS = R"(
void main()
{
	vec2 uv = i_uv / maxUV;
	vec4 s = srcPM( uv );
	vec3 c = s.a > 1e-4 ? s.rgb / s.a : vec3( 0.0 );
	float n = max( floor( Levels + 0.5 ), 2.0 ) - 1.0;
	vec3 tones = floor( c * n + 0.5 ) / n;
	// Only inside the scope: the mask is 1 everywhere under "Full Frame".
	fragColor = vec4( mix( c, tones, field( uv ).r ) * s.a, s.a );
}
)";

class Posterize : public fx::FXBase {
public:
    Posterize() {
        AddParam(ffglqs::ParamRange::Create("Levels", 4.0f, 2.0f, 16.0f));
        fx::EffectDescription d;
        d.text = kPosterizeFS;
        d.scope = fx::DefaultScope::kFullFrame;
        d.autoMaterial = fx::AutoMaterial::kDigital;
        Setup(d);
    }
};

ffglqs::Plugin* Create() { return new Posterize(); }

}  // namespace

ZYLI_REGISTER_PLUGIN(Create, "ZIPO", "Zyli Posterize", /*api*/ 2, 1, /*version*/ 1, 0, ffgl::kEffect,
                     /*description*/ "Flat tones per channel", /*about*/ "")
