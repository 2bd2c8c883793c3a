// Fragment sources of the framework's field, stabiliser and physics passes.
// Each is drawn with kPassVS over its whole target, so `uv` runs 0..1.
#pragma once

namespace fx {

// Mask extraction: input averaged over one field texel -> (mask, 0, 0, luma).
extern const char* const kMaskFS;
// Separable blur of the mask into g (small) and b (large); r and a pass through.
extern const char* const kBlurFS;
// Temporal smoothing of the blurred field, per channel.
extern const char* const kFieldSmoothFS;
// Input stabiliser: damps alpha flicker, keeps colour where the input vanishes.
extern const char* const kStabFS;
// Motion field: (history, raw motion, luma, 1) on the field grid.
extern const char* const kMotionFS;
// Reveal history at the stabiliser size: (history, raw motion, 0, 1).
extern const char* const kRevealFS;
// Body velocity by optical flow and the damped spring it drives.
extern const char* const kPhysicsFS;
// Nine-tap low-pass of the spring displacement for big outputs.
extern const char* const kInertiaFS;

}  // namespace fx
