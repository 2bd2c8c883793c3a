// The size and time rules of a frame, free of GL so they can be checked alone.
#pragma once

namespace fx {

constexpr int kFieldWidth = 480;

// 480 x max(16, lround(480 * h / w)), each viewport side taken as at least 1.
int FieldHeight(int viewportWidth, int viewportHeight);

// A side of the low-passed inertia field: a quarter of the field grid's, rounded up.
int InertiaFieldSide(int fieldSide);

// Texels per row of the strip the inertia low-pass writes its grid of
// `texels` into: rows 2048 long, 32 of a rasteriser's 64-pixel tiles, so that
// many threads share the pass.
int InertiaStripRow(int texels);

// The limit on the slope of the wrapper's shift: each component may change by
// kShiftSlope pixels a pixel at most, across and up, so the displacement is a
// contraction (at most 0.9 pixels a pixel in any direction) and x - shift(x)
// never folds. Per run of the limit along rows or columns of the inertia field
// (`texels` of them across that side, `aspYX` the viewport's height / width):
// how much a component of the shift, in picture heights, may change per texel,
// and how many texels it needs to go from 0.02 x Inertia uv to the same of the
// other sign.
constexpr float kShiftSlope = 0.45f;
// The largest component of the wrapper's shift per unit of Inertia, in uv
// across and up: the low-pass's clamp on the spring's mean displacement
// (the slope limit only ever moves a shift towards zero).
constexpr float kLargestShift = 0.02f;
struct ShiftSlopeRun {
    float rise;
    int reach;
};
ShiftSlopeRun ShiftSlopeAlongRows(int texels, float aspYX, float inertia);
ShiftSlopeRun ShiftSlopeAlongColumns(int texels, float aspYX, float inertia);

// Render scale for a `Render_Scale` option index (or -1 when there is no such
// parameter): "Full" 1, "75%" 0.75, "50%" 0.5, otherwise the automatic scale
// that keeps the main pass near 3840 x 2160 pixels.
float RenderScaleFor(int option, int viewportWidth, int viewportHeight);

// max(16, lroundf(side * scale)).
int RenderSide(int viewportSide, float scale);

// The framework's simulation step: 1/60 on the first frame or when the host
// clock does not advance, else the advance clamped to [1/240, 1/15].
float FrameStep(double previousTime, double now);

// Size of an effect-memory target; 0 x 0 where none was made.
struct MemorySize {
    int width = 0, height = 0;
    bool operator==(const MemorySize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const MemorySize& o) const { return !(*this == o); }
};

// Echoes and state never hold more than 1920 x 1080 pixels.
constexpr double kMemoryAreaCap = 2073600.0;

// Above `cap` pixels both sides shrink by sqrt(area / cap), truncated, at least 8.
MemorySize CapArea(MemorySize size, double cap);

// max(8, lroundf(side * scale)) per side, then capped at kMemoryAreaCap.
MemorySize ScaledMemorySize(int width, int height, float scale);

// The pre-pass draws at least min(720, render height) rows, at `scale` when
// that gives more, within max(4096, maxArea) pixels; a fixed size (both sides
// above 0) replaces all that.
MemorySize PreSize(int renderWidth, int renderHeight, float scale, int maxArea, MemorySize fixed);

// The step of the last frame and the host time it was taken at.
struct FrameStepClock {
    float dt = 1.0f / 60.0f;
    double previousTime = -1.0;

    // The next step counts as a first frame again (1/60).
    void Restart() { previousTime = -1.0; }
    float Step(double now) {
        dt = FrameStep(previousTime, now);
        previousTime = now;
        return dt;
    }
};

}  // namespace fx
