// The echo copy: the visible part of the current input, stretched over one
// echo target. The pre-pass and state programs are assembled from the effect's
// text and read the library's samplers on the main program's units (MainUnits).
#pragma once

#include "shaders/sampler_units.h"

namespace fx {

extern const char* const kEchoCopyFS;
struct EchoCopyUnits {
    enum : int { kInput = 0 };
    static constexpr SamplerUnit kList[] = {{"inputTexture", kInput}};
};

}  // namespace fx
