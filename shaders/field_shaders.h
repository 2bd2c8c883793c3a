// Fragment sources of the framework's field, stabiliser and physics passes.
// Each is drawn with kPassVS over its whole target, so `uv` runs 0..1.
#pragma once

#include "shaders/sampler_units.h"

namespace fx {

// Mask extraction: input averaged over one field texel -> (mask, luma of the
// premultiplied colour, 0, luma); the blurs replace g, the motion field reads it.
extern const char* const kMaskFS;
struct MaskUnits {
    enum : int { kInput = 0 };
    static constexpr SamplerUnit kList[] = {{"inputTexture", kInput}};
};
// Horizontal blurs of the mask: (mask, small, large, luma).
extern const char* const kBlurFS;
struct BlurUnits {
    enum : int { kSource = 0 };
    static constexpr SamplerUnit kList[] = {{"src", kSource}};
};
// Vertical blurs of the horizontal ones into g (small) and b (large), r and a
// passing through, then the temporal smoothing of the result per channel
// against the previous mask field.
extern const char* const kBlurSmoothFS;
struct BlurSmoothUnits {
    enum : int { kSource = 0, kPrevious = 1 };
    static constexpr SamplerUnit kList[] = {{"src", kSource}, {"prevTex", kPrevious}};
};
// Input stabiliser: damps alpha flicker, keeps colour where the input vanishes.
// Its target and the input texture have one size; the Scaled texts below take
// an input of any size, filtered.
extern const char* const kStabFS;
extern const char* const kStabScaledFS;
struct StabUnits {
    enum : int { kInput = 0, kPrevious = 1 };
    static constexpr SamplerUnit kList[] = {{"inputTexture", kInput}, {"prevTex", kPrevious}};
};
// The stabiliser while the motion reveal runs: the same colour, and as its
// second output (an R8 target of the same size) the change map of
// kRevealChangeFS, 1 where the stabilised texel changed by `thr` or more.
// Same units as StabUnits.
extern const char* const kStabChangeFS;
extern const char* const kStabScaledChangeFS;
// The horizontal blurs as kBlurFS on attachment 0, and on attachment 1 the
// motion field's step: (history, raw motion, luma, 1) on the field grid, from
// the premultiplied luma the mask extraction found this frame (g of `src`)
// and the previous motion field.
extern const char* const kBlurMotionFS;
struct BlurMotionUnits {
    enum : int { kSource = 0, kPrevious = 1 };
    static constexpr SamplerUnit kList[] = {{"src", kSource}, {"prevTex", kPrevious}};
};
// Which texels changed between two stabilised frames, once per texel, for an
// R8 target at the stabiliser size: 1 changed, 0 not.
extern const char* const kRevealChangeFS;
struct RevealChangeUnits {
    enum : int { kCurrent = 0, kPrevious = 1 };
    static constexpr SamplerUnit kList[] = {{"curTex", kCurrent}, {"prevTex", kPrevious}};
};
// Reveal history at the stabiliser size: (history, raw motion, 0, 1); raw
// motion where enough of a texel's neighbours changed, else the spread,
// decayed history.
extern const char* const kRevealFS;
struct RevealUnits {
    enum : int { kChange = 0, kHistory = 1 };
    static constexpr SamplerUnit kList[] = {{"changeTex", kChange}, {"histTex", kHistory}};
};
// Per field texel, with a border of kSignalTapsPad texels: (spatial gradient,
// change since the previous frame) of the tracking signal, for GL_RGBA32F.
extern const char* const kSignalTapsFS;
constexpr int kSignalTapsPad = 3;  // the flow window reaches 3 texels out
struct SignalTapsUnits {
    enum : int { kField = 0, kSpring = 1 };
    static constexpr SamplerUnit kList[] = {{"fieldTex", kField}, {"physVTex", kSpring}};
};
// Body velocity by optical flow and the damped spring it drives, one step
// written to two attachments: 0 the spring pair, 1 the physics pair.
extern const char* const kPhysicsFS;
struct PhysicsUnits {
    enum : int { kField = 0, kPhysics = 1, kSpring = 2, kTaps = 3 };
    static constexpr SamplerUnit kList[] = {
        {"fieldTex", kField}, {"physTex", kPhysics}, {"physVTex", kSpring}, {"tapTex", kTaps}};
};
// The physics step for an effect whose Studio 3D is on: the same two outputs,
// and on attachments 2 and 3 (field grid) the wrapper's Studio 3D per texel
// (shaders/studio_light.h): 2 (fxStudioLight's rgb, its rimLight) in
// GL_RGBA16F, 3 (the slope fxStudioNormal normalises, make3DPM's shadows
// before their amount, 1) in GL_RGBA32F (the clear coat magnifies any
// rounding of the slope). Same units as PhysicsUnits.
extern const char* const kPhysicsStudioFS;
// Low-pass of the spring displacement, once per frame on a quarter of the
// field grid, and the shift the wrapper applies from it (clamped, faded in,
// scaled by Inertia), in picture heights; the grid (gridWidth x gridHeight)
// written row after row into rows of rowLength texels.
extern const char* const kInertiaFS;
struct InertiaUnits {
    enum : int { kPhysics = 0 };
    static constexpr SamplerUnit kList[] = {{"physTex", kPhysics}};
};
// Limits the slope of the shift along rows or columns; the second run writes
// the shift the wrapper displaces the effect by: (shift in uv, 0, 1). Writes
// the grid as it is; reads it as it is (rowLength 0) or from the low-pass's
// rows of rowLength texels.
extern const char* const kShiftSlopeFS;
struct ShiftSlopeUnits {
    enum : int { kShift = 0 };
    static constexpr SamplerUnit kList[] = {{"shiftTex", kShift}};
};

}  // namespace fx
