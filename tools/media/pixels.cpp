/*
 * Arithmetic on RGBA8 pixels: scaling by alpha and back, laying over a colour, resampling and
 * rearranging rows. Unpremultiply and CompositeOver size their target with Reshape and then run a
 * per-pixel loop, which ConvertForFile runs directly on the caller's memory. PlaceInto just
 * computes a rectangle and ResampleInto fills it; Resample is the case where it covers the whole
 * target. The integer divisions by 255 or alpha add half the divisor first, to round to nearest.
 */
#include "tools/media/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tools {
namespace {

// Clamped before the cast, since converting an out-of-range float to an integer is undefined.
// 127.5 becomes 128.
uint8_t Round255(float v) { return uint8_t(std::min(255.0f, std::max(0.0f, v + 0.5f))); }

void Reshape(host::Image* picture, int width, int height) {
    // An image of the right size keeps its buffer and old pixels, so callers must overwrite every
    // byte. It also lets source and target be the same image in Unpremultiply and CompositeOver.
    if (picture->width == width && picture->height == height) return;
    *picture = host::Image(width, height);
}

}  // namespace

void Premultiply(host::Image* picture) { PremultiplyPixels(picture->rgba.data(), picture->rgba.size()); }

void PremultiplyPixels(uint8_t* p, size_t n) {
    for (size_t i = 0; i + 3 < n; i += 4) {
        const unsigned a = p[i + 3];
        // Opaque pixels would come out unchanged anyway. Otherwise 200 at alpha 128 becomes (25600
        // + 127) / 255 = 100.
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[i + c] = uint8_t((p[i + c] * a + 127) / 255);
    }
}

namespace {

// Both read a pixel whole before writing it, so `to` may be `from`.
void UnpremultiplyPixels(const uint8_t* from, uint8_t* to, size_t count) {
    // Rounding loses a little: 100 at alpha 128 gives (25500 + 64) / 128 = 199, where 200 may have
    // gone in. The minimum catches a colour larger than its alpha, which would exceed 255, and
    // alpha 0 is kept from dividing.
    for (size_t i = 0; i < count * 4; i += 4) {
        const unsigned a = from[i + 3];
        to[i + 3] = uint8_t(a);
        for (int c = 0; c < 3; ++c)
            to[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (from[i + c] * 255u + a / 2) / a));
    }
}

void CompositeOverPixels(const uint8_t* from, uint8_t* to, size_t count, const uint8_t background[3]) {
    for (size_t i = 0; i < count * 4; i += 4) {
        // The share of the background that shows through; the colour is already scaled by alpha
        // and is added as it is. 100 at alpha 128 over 255 gives 100 + 127 = 227.
        const unsigned rest = 255u - from[i + 3];
        for (int c = 0; c < 3; ++c)
            to[i + c] = uint8_t(std::min(255u, from[i + c] + (background[c] * rest + 127) / 255));
        to[i + 3] = 255;
    }
}

}  // namespace

void Unpremultiply(const host::Image& premultiplied, host::Image* straight) {
    Reshape(straight, premultiplied.width, premultiplied.height);
    UnpremultiplyPixels(premultiplied.rgba.data(), straight->rgba.data(), premultiplied.rgba.size() / 4);
}

void CompositeOver(const host::Image& premultiplied, const uint8_t background[3], host::Image* opaque) {
    Reshape(opaque, premultiplied.width, premultiplied.height);
    CompositeOverPixels(premultiplied.rgba.data(), opaque->rgba.data(), premultiplied.rgba.size() / 4, background);
}

void ConvertForFile(const uint8_t* premultiplied, uint8_t* out, size_t count, const FileConversion& how) {
    if (how.over) CompositeOverPixels(premultiplied, out, count, how.background);
    else UnpremultiplyPixels(premultiplied, out, count);
}

void Resample(const host::Image& from, host::Image* to) {
    if (from.width == to->width && from.height == to->height) {
        to->rgba = from.rgba;
        return;
    }
    ResampleInto(from, Placement{0, 0, double(to->width), double(to->height)}, to);
}

Placement PlaceInto(int fromWidth, int fromHeight, int width, int height, Fit fit) {
    if (fit == Fit::kStretch) return Placement{0, 0, double(width), double(height)};
    const double sx = double(width) / fromWidth, sy = double(height) / fromHeight;
    // The larger scale covers the frame, the smaller fits inside it. 200x100 into 100x100 gives
    // 200x100 at (-50, 0) for a crop and 100x50 at (0, 25) for a letterbox. Sizes are at least 1,
    // so ResampleInto does not divide by zero.
    const double scale = fit == Fit::kCrop ? std::max(sx, sy) : std::min(sx, sy);
    // Whole pixels, so a same-shaped input fills the frame exactly.
    const double w = std::max(1.0, std::round(fromWidth * scale)), h = std::max(1.0, std::round(fromHeight * scale));
    return Placement{std::round((width - w) / 2), std::round((height - h) / 2), w, h};
}

void ResampleInto(const host::Image& from, const Placement& where, host::Image* to) {
    const float sx = float(from.width / where.width);
    const float sy = float(from.height / where.height);
    // The loops are clipped to the frame, while source positions still count from `where`: with x
    // = -50, column 0 samples 50 target pixels into the picture.
    const int firstColumn = int(std::max(0.0, where.x));
    const int endColumn = int(std::min(double(to->width), where.x + where.width));
    const int firstRow = int(std::max(0.0, where.y));
    const int endRow = int(std::min(double(to->height), where.y + where.height));
    std::fill(to->rgba.begin(), to->rgba.end(), uint8_t(0));
    for (int y = firstRow; y < endRow; ++y) {
        // The halves line up pixel centres: shrinking by 2, row 0 samples at 0.5 * 2 - 0.5 = 0.5,
        // midway between source rows 0 and 1. When enlarging, the first rows would fall below 0
        // and are held at the edge.
        const float fy = std::max(0.0f, (float(y - where.y) + 0.5f) * sy - 0.5f);
        const int y0 = std::min(int(fy), from.height - 1);
        // At the last row both neighbours are the same one, which repeats the edge.
        const int y1 = std::min(y0 + 1, from.height - 1);
        const float wy = std::min(1.0f, fy - float(y0));
        for (int x = firstColumn; x < endColumn; ++x) {
            const float fx = std::max(0.0f, (float(x - where.x) + 0.5f) * sx - 0.5f);
            const int x0 = std::min(int(fx), from.width - 1);
            const int x1 = std::min(x0 + 1, from.width - 1);
            const float wx = std::min(1.0f, fx - float(x0));
            const uint8_t* a = from.Pixel(x0, y0);
            const uint8_t* b = from.Pixel(x1, y0);
            const uint8_t* c = from.Pixel(x0, y1);
            const uint8_t* d = from.Pixel(x1, y1);
            uint8_t* out = to->Pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                const float top = float(a[k]) + (float(b[k]) - float(a[k])) * wx;
                const float bottom = float(c[k]) + (float(d[k]) - float(c[k])) * wx;
                out[k] = Round255(top + (bottom - top) * wy);
            }
        }
    }
}

void PlaceSideBySide(const host::Image& left, const host::Image& right, host::Image* both) {
    // `both` must not be one of the halves: Reshape could replace its pixels before they are
    // copied.
    Reshape(both, left.width + right.width, left.height);
    const size_t leftRow = size_t(left.width) * 4, rightRow = size_t(right.width) * 4;
    for (int y = 0; y < both->height; ++y) {
        std::memcpy(both->Pixel(0, y), left.Pixel(0, y), leftRow);
        std::memcpy(both->Pixel(left.width, y), right.Pixel(0, y), rightRow);
    }
}

void FlipRows(const uint8_t* from, uint8_t* to, int width, int height) {
    const size_t row = size_t(width) * 4;
    // With height 3, row 0 goes to row 2 and row 1 stays. memcpy needs separate buffers, so this
    // cannot work in place.
    for (int y = 0; y < height; ++y) std::memcpy(to + size_t(height - 1 - y) * row, from + size_t(y) * row, row);
}

}  // namespace tools
