// The effect's main pass: its program's samplers and per-frame uniforms, the
// fields bound on their units, and the bar clock.
#pragma once

#include "framework/frame_context.h"
#include "platform/scoped_bindings.h"
#include "platform/shader.h"

namespace fx {

class MainPass {
public:
    // Feature switches that decide which uniforms the main text has.
    void SetFeatures(bool motionField) { motionField_ = motionField; }

    // Once the (possibly shared) main program is compiled: sampler units and
    // the uniform locations of the frame path.
    void Resolve(ffglex::Shader& program);

    // The bar clock before this frame's main pass updates it.
    float BeatClockBefore(float barPhase) const { return barWraps_ + barPhase; }

    // The main program bound with its textures and uniforms for one draw; the
    // effect's hooks and the draw happen inside. `width` x `height` is an
    // offscreen destination's size, 0 x 0 for the host's framebuffer.
    class Scope {
    public:
        Scope(MainPass& pass, const ffglex::Shader& program, const FrameContext& frame, float barPhase, int width,
              int height);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        void Bind(int unit, GLuint texture);
        void BindMemory(const MainPass& pass, const MemoryTextures& memory);

        ffglex::ScopedShaderBinding program_;
        int units_[16] = {};
        int count_ = 0;
    };

private:
    struct Locations {
        GLint maxUV = -1, fieldTexel = -1, resolution = -1, beatClock = -1;
        GLint echoAge = -1, echoCount = -1, stateTexel = -1, stateDt = -1, preTexel = -1;
    };

    bool motionField_ = false;
    Locations loc_;
    // The bar clock: host bars elapsed, counted where the bar phase wraps.
    float barWraps_ = 0.0f;
    float previousBarPhase_ = 0.0f;
};

}  // namespace fx
