// The framework's own main around an effect's code in the main pass: inertia
// displacement of the sampling position, the effect (fxMainZyl), then Studio
// 3D, motion reveal and brand overlay, each switched by a preprocessor define.
#pragma once

#include "shaders/sampler_units.h"

namespace fx {

extern const char* const kWrapperMain;

// Samplers of the assembled main program (common library and wrapper).
struct MainUnits {
    enum : int {
        kInput = 0,
        kMaskField = 1,
        kStudioLight = 2,
        kMotionField = 3,
        kPre = 4,
        kPhysField = 5,
        kRevealField = 6,
        kStudioSlope = 7,
        kState = 8,
        kEcho0 = 9,  // 9..12, newest first
        kBrandText = 13,  // the brand kit's: bound by an effect with the brand flag
        kBrandLogo = 14,
        kInertiaField = 15,
    };
    static constexpr SamplerUnit kList[] = {
        {"inputTexture", kInput}, {"maskField", kMaskField},     {"motionField", kMotionField},
        {"preTex", kPre},         {"physField", kPhysField},     {"revealField", kRevealField},
        {"stateTex", kState},     {"echoTex0", kEcho0},          {"echoTex1", kEcho0 + 1},
        {"echoTex2", kEcho0 + 2}, {"echoTex3", kEcho0 + 3},      {"inertiaField", kInertiaField},
        {"brandTex", kBrandText}, {"brandLogo", kBrandLogo},   {"studioLight", kStudioLight},
        {"studioSlope", kStudioSlope}};
};

}  // namespace fx
