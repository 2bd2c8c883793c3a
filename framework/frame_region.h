// An effect's frame region cut into the pieces the main pass draws: the
// pixels that take the region's inside way for certain, those that take the
// outside way, and the band along its edge that the general text draws. Free
// of GL so that the cut can be checked alone.
#pragma once

#include <array>

namespace fx {

// A rectangle of the picture in the coordinates the effect's text sees: 0..1
// across and up, as its uv after the framework's displacement.
struct PictureRect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// Pixels [x0, x1) x [y0, y1) of the main pass's picture, from its lower left.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    long long Area() const { return Empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
};

// The pieces tile the picture without overlap; empty ones are drawn by no one.
struct RegionPieces {
    PixelRect inside;                 // every pixel's uv lies inside the region
    std::array<PixelRect, 4> edge;    // the band where it may lie on either side
    std::array<PixelRect, 4> outside; // every pixel's uv lies outside it
};

// Cuts `region` for a picture of width x height pixels whose text reads each
// pixel at its centre, moved by up to `reachX` and `reachY` uv (the largest
// displacement of the frame); the band also holds the two pixels next to the
// edge, where a float's rounding may take either way. False, with no pieces,
// for a region that is not finite or a picture without pixels.
bool CutFrameRegion(const PictureRect& region, int width, int height, float reachX, float reachY,
                    RegionPieces* pieces);

}  // namespace fx
