// What an effect tells FXBase::Setup about itself, by name. Each switch left
// at kDecide is decided the way the framework always has (by the text or by
// a parameter's name, said in each field); an effect may state it instead.
#pragma once

#include <string>

namespace fx {

// Where the effect shows by default: the `Scope` and `Mask_Source` controls'
// first values. The host user can change both.
enum class DefaultScope {
    kPersonAlpha,  // Scope "Person", mask from the input's alpha
    kPersonLuma,   // Scope "Person", mask from a luma key
    kFullFrame,    // Scope "Full Frame"
};

// The debris material that `Material` "Auto" picks for this effect.
enum class AutoMaterial {
    kFragment, kSolid, kLeafPaper, kWater, kViscous, kGasFire, kLight, kSparks, kSandDust, kDigital
};

enum class Switch { kDecide, kOn, kOff };

struct EffectDescription {
    // The effect's GLSL: its `void main()` writes fragColor (premultiplied)
    // from positions derived from i_uv (docs/writing-an-effect.md).
    std::string text;
    DefaultScope scope = DefaultScope::kPersonAlpha;
    AutoMaterial autoMaterial = AutoMaterial::kFragment;
    // The `Studio_3D` control and the lit look after the effect.
    bool studio3D = true;
    // The wrapper moves the effect's sampling position with the body, lagging
    // and overshooting (`Inertia`). kDecide: off when the text names `bodyVel`
    // or `inertia` anywhere, comments included (Setup logs a comment's doing).
    Switch genericInertia = Switch::kDecide;
    // The motion field and the `Motion_Mode`, `Motion`, `Motion_Sens` and
    // `Motion_Decay` controls, with the reveal. kDecide: off when the effect
    // has a parameter of its own named `Motion_Sens`.
    Switch motion = Switch::kDecide;
    // Echoes (EnableHistory) taken every `Delay` seconds. kDecide: when the
    // effect has a parameter named `Delay`; else at the interval given there.
    Switch echoIntervalFromDelay = Switch::kDecide;
};

}  // namespace fx
