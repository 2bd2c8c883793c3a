#include "framework/frame_region.h"

#include <algorithm>
#include <cmath>

namespace fx {
namespace {

// Pixels the side of a picture `side` pixels long: those whose centre, moved
// by up to `reach` uv and two pixels more, stays above `from` and below `to`
// (the sure inside, [in0, in1)), and those for which it may reach past
// either (the span of the band and the inside, [out0, out1)).
struct Span {
    int in0, in1, out0, out1;
};

Span CutSide(double from, double to, int side, double reach) {
    const double n = side;
    const double slack = reach + 2.0 / n;
    auto pixel = [&](double uv) { return uv * n - 0.5; };  // the pixel whose centre is at uv
    auto clampSide = [&](double p) { return static_cast<int>(std::clamp(p, 0.0, n)); };
    Span s{};
    s.in0 = clampSide(std::ceil(pixel(from + slack)));
    s.in1 = clampSide(std::floor(pixel(to - slack)) + 1.0);
    s.out0 = clampSide(std::floor(pixel(from - slack)));
    s.out1 = clampSide(std::ceil(pixel(to + slack)) + 1.0);
    if (s.in1 <= s.in0) s.in0 = s.in1 = s.out0;  // no sure inside on this side
    if (s.out1 <= s.out0) s.out0 = s.out1 = 0;   // all of it outside
    return s;
}

}  // namespace

bool CutFrameRegion(const PictureRect& region, int width, int height, float reachX, float reachY,
                    RegionPieces* pieces) {
    const float values[] = {region.x0, region.y0, region.x1, region.y1, reachX, reachY};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    if (width <= 0 || height <= 0 || !pieces) return false;

    const Span x = CutSide(region.x0, region.x1, width, std::max(0.0f, reachX));
    const Span y = CutSide(region.y0, region.y1, height, std::max(0.0f, reachY));
    RegionPieces p;
    const bool anyInside = x.in1 > x.in0 && y.in1 > y.in0;
    const bool anyBand = x.out1 > x.out0 && y.out1 > y.out0;
    const PixelRect band = anyBand ? PixelRect{x.out0, y.out0, x.out1, y.out1} : PixelRect{};
    if (anyInside) {
        p.inside = {x.in0, y.in0, x.in1, y.in1};
        p.edge = {PixelRect{band.x0, band.y0, band.x1, y.in0}, PixelRect{band.x0, y.in1, band.x1, band.y1},
                  PixelRect{band.x0, y.in0, x.in0, y.in1}, PixelRect{x.in1, y.in0, band.x1, y.in1}};
    } else {
        p.edge[0] = band;
    }
    if (anyBand) {
        p.outside = {PixelRect{0, 0, width, band.y0}, PixelRect{0, band.y1, width, height},
                     PixelRect{0, band.y0, band.x0, band.y1}, PixelRect{band.x1, band.y0, width, band.y1}};
    } else {
        p.outside[0] = {0, 0, width, height};
    }
    *pieces = p;
    return true;
}

}  // namespace fx
