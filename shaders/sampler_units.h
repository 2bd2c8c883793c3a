// A sampler of a program and the texture unit it reads. Each program lists its
// samplers once, beside its GLSL text: the set-up points every sampler at its
// unit and the binding code binds on the same named unit.
#pragma once

namespace fx {

struct SamplerUnit {
    const char* name;
    int unit;
};

}  // namespace fx
