// Pixel conversions between files (straight alpha) and the host texture
// convention (premultiplied RGBA), and the layouts an output may ask for.
// Every picture here is a host::Image: RGBA8, rows bottom-up.
#pragma once

#include "host/image.h"

#include <cstddef>
#include <cstdint>

namespace tools {

// How a picture of another shape is laid into the frame.
enum class Fit { kLetterbox, kCrop, kStretch };

// In place: rgb scaled by alpha.
void Premultiply(host::Image* picture);
// The same over `bytes` bytes of RGBA pixels.
void PremultiplyPixels(uint8_t* pixels, size_t bytes);

// `premultiplied` back to straight alpha into `straight` (resized when needed);
// a fully transparent pixel becomes transparent black.
void Unpremultiply(const host::Image& premultiplied, host::Image* straight);

// `premultiplied` laid over an opaque colour into `opaque`: every alpha 255.
void CompositeOver(const host::Image& premultiplied, const uint8_t background[3], host::Image* opaque);

// What a file's pixels are made from the premultiplied frame: laid over a
// colour (formats without alpha, or asked for), else straight alpha.
struct FileConversion {
    bool over = false;
    uint8_t background[3] = {0, 0, 0};
};
// `count` pixels from `premultiplied` into `out`, which may be the same memory.
void ConvertForFile(const uint8_t* premultiplied, uint8_t* out, size_t count, const FileConversion& how);

// `from` stretched to `to`'s size, bilinear with clamped edges; a plain copy
// when the sizes match. Works on premultiplied pictures (no dark fringes).
void Resample(const host::Image& from, host::Image* to);

// left | right into `both`, which is sized (left width + right width) x height;
// both halves must have the same height.
void PlaceSideBySide(const host::Image& left, const host::Image& right, host::Image* both);

// Where `from` lands in a `width` x `height` frame when laid in by `fit`: the
// rectangle's left, bottom, width and height in pixels (may reach outside).
struct Placement {
    double x = 0, y = 0, width = 0, height = 0;
};
Placement PlaceInto(int fromWidth, int fromHeight, int width, int height, Fit fit);

// `from` resampled into `to` (already sized) at `where`; pixels outside it
// become transparent.
void ResampleInto(const host::Image& from, const Placement& where, host::Image* to);

// Between bottom-up and top-down row order (the same operation both ways).
void FlipRows(const uint8_t* from, uint8_t* to, int width, int height);

}  // namespace tools
