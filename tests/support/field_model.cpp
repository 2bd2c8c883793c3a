/*
 * Computes the expected mask field on the CPU. Each 2 x 2 block of input pixels is reduced to one
 * grid value, once for the mask and once for luma, and the mask grid then goes through two
 * separable blurs. The per-pixel formula is passed into the shared block averaging, so the
 * variants differ only in that function.
 */
#include "tests/support/field_model.h"

#include <cmath>

namespace testsupport {

float Smoothstep(float edge0, float edge1, float x) {
    // The edges must differ, since their distance is the divisor.
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

namespace {

float Channel(const uint8_t* pixel, int c) { return static_cast<float>(pixel[c]) / 255.0f; }

// Luma of the straight colour times alpha; 0 for (almost) transparent pixels.
float PremultipliedLumaOfStraight(const uint8_t* pixel) {
    const float a = Channel(pixel, 3);
    if (a <= 1e-4f) return 0.0f;
    return Luma(Channel(pixel, 0) / a, Channel(pixel, 1) / a, Channel(pixel, 2) / a) * a;
}

template <typename PerPixel>
Grid AverageBlocks(const host::Image& input, PerPixel perPixel) {
    // Halving rounds down, so the last column or row of an odd-sized input is not sampled.
    Grid grid(input.width / 2, input.height / 2);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            float sum = 0.0f;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) sum += perPixel(input.Pixel(2 * x + i, 2 * y + j));
            grid.At(x, y) = sum * 0.25f;
        }
    return grid;
}

// One axis of the blur: 2r+1 taps `spacing` texels apart, weights exp(-i^2 / div).
Grid BlurAxis(const Grid& src, bool horizontal, int radius, int spacing, float div) {
    Grid out(src.width, src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            float sum = 0.0f, weights = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                const float w = std::exp(-static_cast<float>(i * i) / div);
                const int d = i * spacing;
                // src is const, so this picks the clamping At and taps past the border repeat the
                // edge value.
                sum += w * (horizontal ? src.At(x + d, y) : src.At(x, y + d));
                weights += w;
            }
            // Dividing by the summed weights keeps a constant grid constant.
            out.At(x, y) = sum / weights;
        }
    return out;
}

}  // namespace

float PixelMask(const uint8_t* pixel, int mode, float lumaKey) {
    const float a = Channel(pixel, 3);
    if (mode == kMaskFullFrame) return 1.0f;
    if (mode == kMaskLumaKey) {
        const float y = a > 1e-4f ? Luma(Channel(pixel, 0) / a, Channel(pixel, 1) / a, Channel(pixel, 2) / a) : 0.0f;
        // With lumaKey 0.5 the mask is 0 up to luma 0.46, 0.5 at 0.5 and 1 from 0.54.
        return Smoothstep(lumaKey - 0.04f, lumaKey + 0.04f, y) * (a >= 1e-4f ? 1.0f : 0.0f);
    }
    return a;
}

// The small blur reaches 4 texels each way, the large one 7 * 3 = 21. The divisor applies to the
// tap index, not to the distance in texels.
void ModelBlurs(const Grid& r, Grid* g, Grid* b) {
    *g = BlurAxis(BlurAxis(r, true, 4, 1, 8.0f), false, 4, 1, 8.0f);
    *b = BlurAxis(BlurAxis(r, true, 7, 3, 32.0f), false, 7, 3, 32.0f);
}

MaskField ModelMaskField(const host::Image& input, int mode, float lumaKey) {
    MaskField field;
    field.r = AverageBlocks(input, [&](const uint8_t* p) { return PixelMask(p, mode, lumaKey); });
    field.a = AverageBlocks(input, PremultipliedLumaOfStraight);
    ModelBlurs(field.r, &field.g, &field.b);
    return field;
}

// Works on the stored premultiplied channels directly, so unlike the field's luma it has no
// cut-off for nearly transparent pixels.
Grid ModelPremultipliedLuma(const host::Image& input) {
    return AverageBlocks(input, [](const uint8_t* p) { return Luma(Channel(p, 0), Channel(p, 1), Channel(p, 2)); });
}

}  // namespace testsupport
