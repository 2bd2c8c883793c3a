/*
 * Generates a ramp picture and evaluates texture filtering and hue conversion on the CPU, using
 * plain arithmetic without any GL call.
 */
#include "tests/support/pictures.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

host::Image RampPicture(int width, int height, uint8_t blue) {
    host::Image picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            // The max avoids dividing by zero for a picture one pixel wide. A width of 3 gives 0,
            // 128, 255.
            p[0] = static_cast<uint8_t>(std::lround(255.0 * x / std::max(1, width - 1)));
            p[1] = static_cast<uint8_t>(std::lround(255.0 * y / std::max(1, height - 1)));
            p[2] = blue;
            p[3] = 255;
        }
    }
    return picture;
}

std::array<float, 4> SampleBilinear(const host::Image& picture, float u, float v) {
    // Texel centres lie at half integers: in a picture 4 wide, u = 0.5 gives x = 1.5, an even mix
    // of texels 1 and 2.
    const float x = u * static_cast<float>(picture.width) - 0.5f;
    const float y = v * static_cast<float>(picture.height) - 0.5f;
    // floor, unlike a cast, rounds negatives down: u = 0 gives x0 = -1, which the clamp in texel
    // maps to 0.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto texel = [&](int tx, int ty, int c) {
        tx = std::clamp(tx, 0, picture.width - 1);
        ty = std::clamp(ty, 0, picture.height - 1);
        return static_cast<float>(picture.Pixel(tx, ty)[c]) / 255.0f;
    };
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const float bottom = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
        const float top = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
        out[c] = bottom * (1 - fy) + top * fy;
    }
    return out;
}

std::array<float, 3> Hsv2Rgb(float hue, float saturation, float value) {
    const float offsets[3] = {0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    std::array<float, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        // Hue 0 gives p = 3, 1, 1 and so k = 1, 0, 0, which is red; the floor makes hue wrap at 1.
        const float t = hue + offsets[i];
        const float p = std::fabs((t - std::floor(t)) * 6.0f - 3.0f);
        const float k = std::clamp(p - 1.0f, 0.0f, 1.0f);
        rgb[i] = value * (1.0f + (k - 1.0f) * saturation);
    }
    return rgb;
}

}  // namespace testsupport
