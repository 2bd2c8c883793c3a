/*
 * Turns viewport sizes, parameter values and host times into target sizes, slope limits and time
 * steps. Nothing here keeps state, so equal arguments give equal results. Both memory sizes end in
 * CapArea, and both slope functions share one helper, differing only in how long a texel is.
 */
#include "framework/frame_rules.h"

#include <algorithm>
#include <cmath>

namespace fx {

int FieldHeight(int viewportWidth, int viewportHeight) {
    const double w = std::max(1, viewportWidth);
    const double h = std::max(1, viewportHeight);
    // 1920 x 1080 gives 480 * 1080 / 1920 = 270 rows; 4800 x 100 would give 10 and is raised to
    // 16.
    return std::max(16, static_cast<int>(std::lround(kFieldWidth * h / w)));
}

int InertiaFieldSide(int fieldSide) { return (std::max(1, fieldSide) + 3) / 4; }

int InertiaStripRow(int texels) { return std::clamp(texels, 1, 2048); }

namespace {

// A texel `texelHeights` picture heights long; the largest component is
// 0.02 x Inertia uv across (1 / aspYX heights per uv) or up (1 height per uv).
// A component may have to fall from that to zero, and on from there to the
// largest of the other sign: the limit sees that far.
ShiftSlopeRun ShiftSlopeRunOf(float texelHeights, float aspYX, float inertia) {
    const float largest = kLargestShift * std::max(inertia, 0.0f) * std::max(1.0f / std::max(aspYX, 1e-3f), 1.0f);
    const float rise = kShiftSlope * texelHeights;
    // With 68 texels up a 16:9 picture (aspYX 0.5625) at Inertia 1, largest is 0.0356 and rise
    // 0.45 / 68 = 0.0066, so reach is ceil(10.7) = 11. Inertia 0 gives 0; the clamp bounds the
    // search at 64.
    return {rise, std::clamp(static_cast<int>(std::ceil(2.0f * largest / rise)), 0, 64)};
}

}  // namespace

ShiftSlopeRun ShiftSlopeAlongRows(int texels, float aspYX, float inertia) {
    // A row is 1 / aspYX picture heights long, hence the extra division that columns do without.
    return ShiftSlopeRunOf(1.0f / (static_cast<float>(std::max(texels, 1)) * std::max(aspYX, 1e-3f)), aspYX, inertia);
}

ShiftSlopeRun ShiftSlopeAlongColumns(int texels, float aspYX, float inertia) {
    return ShiftSlopeRunOf(1.0f / static_cast<float>(std::max(texels, 1)), aspYX, inertia);
}

float RenderScaleFor(int option, int viewportWidth, int viewportHeight) {
    switch (option) {
        case 1: return 1.0f;
        case 2: return 0.75f;
        case 3: return 0.5f;
        default: break;
    }
    const double pixels = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
    if (pixels <= 1.0) return 1.0f;
    // 7680 x 4320 gives 0.5. Pictures only slightly over the target, such as 4096 x 2160 (0.97),
    // stay at full size.
    const double c = std::sqrt(8294400.0 / pixels);  // 3840 x 2160
    return c < 0.92 ? static_cast<float>(c) : 1.0f;
}

int RenderSide(int viewportSide, float scale) {
    return std::max(16, static_cast<int>(std::lroundf(static_cast<float>(viewportSide) * scale)));
}

float FrameStep(double previousTime, double now) {
    // A negative previous time marks a first frame, as Restart leaves it.
    if (previousTime < 0.0 || previousTime >= now) return 1.0f / 60.0f;
    return std::clamp(static_cast<float>(now - previousTime), 1.0f / 240.0f, 1.0f / 15.0f);
}

MemorySize CapArea(MemorySize size, double cap) {
    const double area = static_cast<double>(size.width) * static_cast<double>(size.height);
    if (area <= cap) return size;
    // Four times the cap halves each side: 3840 x 2160 under kMemoryAreaCap becomes 1920 x 1080.
    const double shrink = 1.0 / std::sqrt(area / cap);
    return {std::max(8, static_cast<int>(size.width * shrink)), std::max(8, static_cast<int>(size.height * shrink))};
}

MemorySize ScaledMemorySize(int width, int height, float scale) {
    const MemorySize scaled{std::max(8, static_cast<int>(std::lroundf(static_cast<float>(width) * scale))),
                            std::max(8, static_cast<int>(std::lroundf(static_cast<float>(height) * scale)))};
    return CapArea(scaled, kMemoryAreaCap);
}

MemorySize PreSize(int renderWidth, int renderHeight, float scale, int maxArea, MemorySize fixed) {
    if (fixed.width > 0 && fixed.height > 0) return fixed;
    // For 1920 x 1080 at scale 0.5, 720 / 1080 = 0.667 wins and the size is 1280 x 720 before the
    // cap.
    const float p = std::max(scale, std::min(1.0f, 720.0f / static_cast<float>(std::max(1, renderHeight))));
    const MemorySize scaled{std::max(8, static_cast<int>(std::lroundf(p * static_cast<float>(renderWidth)))),
                            std::max(8, static_cast<int>(std::lroundf(p * static_cast<float>(renderHeight))))};
    return CapArea(scaled, std::max(4096.0, static_cast<double>(maxArea)));
}

}  // namespace fx
