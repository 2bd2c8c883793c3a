// The three debris programs, each drawn with kPassVS over one screen quad and
// compiled as they stand (no effect-text processing).
#pragma once

namespace fx {

// One step of all 96 pieces; `stage` picks which of the four state textures
// this draw writes, so four draws of the same step store all of it.
extern const char* const kDebrisUpdateFS;

// Copies into each freshly spawned piece's 32 x 32 tile the patch of the
// effect's output it broke off from; every other tile is kept.
extern const char* const kDebrisAtlasFS;

// Draws every piece behind or in front of the effect's output and writes the
// frame's final premultiplied picture.
extern const char* const kDebrisRenderFS;

}  // namespace fx
