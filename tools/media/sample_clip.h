// The bundled sample, drawn by code: a figure that dances across a transparent
// background, arms and legs swinging, in a loop of kSampleClipSeconds. Soft
// edges and an alpha that follows the body give the person mask, the motion
// reveal and the inertia something to act on, at any picture size.
#pragma once

#include "host/image.h"

namespace tools {

constexpr double kSampleClipSeconds = 2.0;
constexpr int kSampleWidth = 640;
constexpr int kSampleHeight = 360;

// The frame at `time` (looped) into `straight`, at its size; straight alpha,
// rows bottom-up. ZYLI_SAMPLE_EVERY_PART=1 (read once) measures every part at
// every pixel, the plain form that the tests compare the drawing with.
void DrawSampleFrame(double time, host::Image* straight);

}  // namespace tools
