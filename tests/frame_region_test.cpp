// The cut of an effect's frame region into the main pass's pieces, checked
// alone: a pixel given to the inside or outside piece that the text could
// take the other way on draws a wrong picture, and pieces that overlap or
// leave a gap draw a pixel twice or never.
#include "framework/frame_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using fx::PixelRect;
using fx::PictureRect;

enum Piece { kNone, kInside, kEdge, kOutside };

// Which piece draws each pixel, and how many do.
struct Coverage {
    std::vector<int> piece, count;
    int width, height;
    Coverage(int w, int h) : piece(size_t(w) * h, kNone), count(size_t(w) * h, 0), width(w), height(h) {}
    void Add(const PixelRect& r, Piece p) {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                ASSERT_TRUE(x >= 0 && y >= 0 && x < width && y < height) << "piece outside the picture at " << x << ", " << y;
                piece[size_t(y) * width + x] = p;
                ++count[size_t(y) * width + x];
            }
    }
};

// Which side of the region the text finds a pixel's centre on, moved by any
// displacement up to `reach` (sampled at its corners and centre): both, or one.
Piece SideOf(const PictureRect& r, int x, int y, int w, int h, float reach) {
    bool in = false, out = false;
    for (float dx : {-reach, 0.0f, reach})
        for (float dy : {-reach, 0.0f, reach}) {
            const float u = (float(x) + 0.5f) / float(w) - dx, v = (float(y) + 0.5f) / float(h) - dy;
            (u > r.x0 && u < r.x1 && v > r.y0 && v < r.y1 ? in : out) = true;
        }
    return in && out ? kEdge : in ? kInside : kOutside;
}

TEST(FrameRegion, PiecesTileThePictureAndKeepEachPixelOnItsSide) {
    const struct {
        const char* name;
        PictureRect region;
        int width, height;
        float reach;
    } cases[] = {
        {"a box with a border, no displacement", {0.1f, 0.12f, 0.9f, 0.88f}, 96, 54, 0.0f},
        {"the same, displaced up to 0.04", {0.1f, 0.12f, 0.9f, 0.88f}, 96, 54, 0.04f},
        {"edges on pixel centres", {0.25f, 0.25f, 0.75f, 0.75f}, 40, 40, 0.0f},
        {"portrait, a box wider than the picture", {-0.2f, 0.3f, 1.2f, 0.7f}, 27, 48, 0.01f},
        {"the whole picture and more", {-1.0f, -1.0f, 2.0f, 2.0f}, 30, 20, 0.02f},
        {"inverted: all outside", {0.7f, 0.6f, 0.3f, 0.4f}, 30, 20, 0.0f},
        {"thinner than the band", {0.49f, 0.1f, 0.51f, 0.9f}, 64, 36, 0.0f},
        {"beyond the picture", {1.5f, 1.5f, 2.0f, 2.0f}, 16, 16, 0.0f},
        {"a displacement over all of it", {0.3f, 0.3f, 0.7f, 0.7f}, 32, 18, 1.0f},
        {"one pixel", {0.0f, 0.0f, 1.0f, 1.0f}, 1, 1, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx::RegionPieces pieces;
        ASSERT_TRUE(fx::CutFrameRegion(c.region, c.width, c.height, c.reach, c.reach, &pieces));
        Coverage cover(c.width, c.height);
        cover.Add(pieces.inside, kInside);
        for (const PixelRect& r : pieces.edge) cover.Add(r, kEdge);
        for (const PixelRect& r : pieces.outside) cover.Add(r, kOutside);
        int mistakes = 0, band = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const size_t i = size_t(y) * c.width + x;
                ASSERT_EQ(cover.count[i], 1) << "pixel " << x << ", " << y << " drawn " << cover.count[i] << " times";
                const Piece drawn = Piece(cover.piece[i]), truth = SideOf(c.region, x, y, c.width, c.height, c.reach);
                if (drawn != kEdge && drawn != truth) ++mistakes;
                if (drawn == kEdge) ++band;
            }
        EXPECT_EQ(mistakes, 0) << "pixels given to a side their text may not take";
        // The band is the edge's reach and a few pixels, not the picture: per
        // side of the region at most 2 x (reach + 4 pixels) wide.
        const double across = 2.0 * (c.reach * c.width + 4.0), up = 2.0 * (c.reach * c.height + 4.0);
        EXPECT_LE(band, std::lround(2.0 * (across * c.height + up * c.width))) << "a band wider than it needs";
    }
}

TEST(FrameRegion, RegionsThatAreNotNumbersOrPicturesWithoutPixelsAreNotCut) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    fx::RegionPieces pieces;
    pieces.inside = {1, 2, 3, 4};
    EXPECT_FALSE(fx::CutFrameRegion({nan, 0.1f, 0.9f, 0.9f}, 64, 36, 0.0f, 0.0f, &pieces));
    EXPECT_FALSE(fx::CutFrameRegion({0.1f, 0.1f, inf, 0.9f}, 64, 36, 0.0f, 0.0f, &pieces));
    EXPECT_FALSE(fx::CutFrameRegion({0.1f, 0.1f, 0.9f, 0.9f}, 64, 36, nan, 0.0f, &pieces));
    EXPECT_FALSE(fx::CutFrameRegion({0.1f, 0.1f, 0.9f, 0.9f}, 0, 36, 0.0f, 0.0f, &pieces));
    EXPECT_FALSE(fx::CutFrameRegion({0.1f, 0.1f, 0.9f, 0.9f}, 64, -1, 0.0f, 0.0f, &pieces));
    EXPECT_FALSE(fx::CutFrameRegion({0.1f, 0.1f, 0.9f, 0.9f}, 64, 36, 0.0f, 0.0f, nullptr));
    EXPECT_EQ(pieces.inside.x0, 1) << "a refused cut leaves the pieces as they were";
}

}  // namespace
