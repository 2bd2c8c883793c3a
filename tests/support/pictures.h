// Small test pictures and the sampling a GPU does on them, so expected values
// come from the effect's formulas rather than from captured output.
#pragma once

#include "host/image.h"

#include <array>

namespace testsupport {

// Opaque: red ramps 0..255 left to right, green bottom to top, blue constant.
host::Image RampPicture(int width, int height, uint8_t blue = 64);

// Linear-filtered, clamp-to-edge sample of `picture` at texture coordinate
// (u, v) of a texture exactly the picture's size; channels in 0..1.
std::array<float, 4> SampleBilinear(const host::Image& picture, float u, float v);

// The LED colour for a hue and saturation at full value.
std::array<float, 3> Hsv2Rgb(float hue, float saturation, float value);

}  // namespace testsupport
