// The four debris programs (update, atlas, screen-tile bins, render), each
// drawn with kPassVS over one screen quad and compiled as they stand (no
// effect-text processing).
#pragma once

#include "shaders/sampler_units.h"

namespace fx {

// One step of all 96 pieces; `stage` picks which of the four state textures
// this draw writes, so four draws of the same step store all of it.
extern const char* const kDebrisUpdateFS;
struct DebrisUpdateUnits {
    enum : int { kSource = 0, kS0 = 1, kS1 = 2, kS2 = 3, kPhysics = 4, kField = 5, kMotion = 6, kS3 = 7 };
    static constexpr SamplerUnit kList[] = {{"fxTex", kSource},     {"s0Tex", kS0},        {"s1Tex", kS1},
                                            {"s2Tex", kS2},         {"physTex", kPhysics}, {"fieldTex", kField},
                                            {"motionTex", kMotion}, {"s3Tex", kS3}};
};

// Copies into each freshly spawned piece's 32 x 32 tile the patch of the
// effect's output it broke off from; every other tile is kept.
extern const char* const kDebrisAtlasFS;
struct DebrisAtlasUnits {
    enum : int { kSource = 0, kPrevious = 1, kS0 = 2, kS2 = 3 };
    static constexpr SamplerUnit kList[] = {
        {"fxTex", kSource}, {"prevAtlas", kPrevious}, {"s0Tex", kS0}, {"s2Tex", kS2}};
};

// One texel per 16 x 16 pixel screen tile of the host viewport: which pieces
// can reach a pixel of the tile (their reach circle, or a floor shadow that
// still shows in 8 bits), one bit each, 24 pieces to a float channel.
constexpr int kDebrisBinTile = 16;
extern const char* const kDebrisBinFS;
struct DebrisBinUnits {
    enum : int { kS0 = 0, kS1 = 1, kS2 = 2, kS3 = 3 };
    static constexpr SamplerUnit kList[] = {{"s0Tex", kS0}, {"s1Tex", kS1}, {"s2Tex", kS2}, {"s3Tex", kS3}};
};

// Draws the pieces behind or in front of the effect's output and writes the
// frame's final premultiplied picture. With `useBins` it visits only the
// pieces of the pixel's tile, otherwise all 96; in index order either way.
extern const char* const kDebrisRenderFS;
// The piece shapes the render draws (a material's mShape); a text made with
// "#define PIECE_SHAPE n" draws shape n only.
constexpr int kDebrisShapeCount = 9;
struct DebrisRenderUnits {
    enum : int { kSource = 0, kAtlas = 1, kS0 = 2, kS1 = 3, kS2 = 4, kS3 = 5, kBins = 6 };
    static constexpr SamplerUnit kList[] = {{"fxTex", kSource}, {"atlasTex", kAtlas}, {"s0Tex", kS0},
                                            {"s1Tex", kS1},     {"s2Tex", kS2},       {"s3Tex", kS3},
                                            {"binTex", kBins}};
};

}  // namespace fx
