// The vertex shader of every internal pass and the blit that copies the
// render-scale target into the host framebuffer.
#pragma once

#include "shaders/sampler_units.h"

namespace fx {

// Screen quad pass-through: vPosition (location 0), vUV (location 1) -> uv.
extern const char* const kPassVS;

// Copies sampler `src` at `uv` unchanged to fragColor.
extern const char* const kBlitFS;
struct BlitUnits {
    enum : int { kSource = 0 };
    static constexpr SamplerUnit kList[] = {{"src", kSource}};
};

}  // namespace fx
