// The framework's field passes written out on the CPU from their formulas, so
// tests compare the GPU's fields with values derived independently. The input
// picture is twice the field grid in each direction: each field texel covers
// 2 x 2 input pixels, whose centres the four quarter-texel taps hit exactly.
#pragma once

#include "host/image.h"

#include <algorithm>
#include <vector>

namespace testsupport {

struct Grid {
    int width = 0, height = 0;
    std::vector<float> v;

    Grid() = default;
    Grid(int w, int h, float value = 0.0f) : width(w), height(h), v(size_t(w) * size_t(h), value) {}
    float& At(int x, int y) { return v[size_t(y) * size_t(width) + size_t(x)]; }
    // Clamped to the edge, as a clamp-to-edge texture repeats its border.
    float At(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return v[size_t(y) * size_t(width) + size_t(x)];
    }
};

enum MaskMode { kMaskAlpha = 0, kMaskLumaKey = 1, kMaskFullFrame = 2 };

float Smoothstep(float edge0, float edge1, float x);
float Luma(float r, float g, float b);

// The mask of one premultiplied RGBA8 input pixel.
float PixelMask(const uint8_t* pixel, int mode, float lumaKey);

struct MaskField {
    Grid r, g, b, a;
};

// Extraction then the separable blurs (no temporal smoothing).
MaskField ModelMaskField(const host::Image& input, int mode, float lumaKey);

// Separable blurs of `r` alone: g (small) and b (large).
void ModelBlurs(const Grid& r, Grid* g, Grid* b);

// The motion field's luma: premultiplied luma averaged over each texel.
Grid ModelPremultipliedLuma(const host::Image& input);

}  // namespace testsupport
