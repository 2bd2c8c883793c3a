// The effect's main pass: its program's samplers and per-frame uniforms, the
// fields bound on their units, and the bar clock.
#pragma once

#include "passkit/frame_context.h"
#include "platform/program.h"

namespace fx {

// The framework's uniforms and samplers of a main program: the full one or
// one of its specialised variants (each resolved against its own program).
struct MainProgramInterface : ffglex::ProgramInterface {
    MainProgramInterface();
    ffglex::UniformVec2 maxUV{*this, "maxUV"}, fieldTexel{*this, "fieldTexel"}, resolution{*this, "resolution"},
        stateTexel{*this, "stateTexel"}, preTexel{*this, "preTexel"};
    ffglex::UniformFloat beatClock{*this, "beatClock"}, stateDt{*this, "stateDt"};
    ffglex::UniformVec4 echoAge{*this, "echoAge"};
    ffglex::UniformInt echoCount{*this, "echoCount"};
};

class MainPass {
public:
    // Once the (possibly shared) full main program is linked: sampler units
    // and the uniform locations of the frame path.
    void Resolve(GLuint program) { full_.Resolve(program); }
    const MainProgramInterface& Full() const { return full_; }

    // The bar clock before this frame's main pass updates it.
    float BeatClockBefore(float barPhase) const { return barWraps_ + barPhase; }
    // Once a frame, before its draws: counts the bar the phase wrapped into.
    void StepBarClock(float barPhase);

    // Uses the main program `program` (the full one or a variant, with its
    // interface) and sets its textures and uniforms for one draw; the effect's
    // hooks and the draw follow. `width` x `height` is an offscreen
    // destination's size, 0 x 0 for the host's framebuffer. Every unit of the
    // program is bound, to 0 where this frame has no such texture. The
    // frame's draws may use several programs, each prepared alike.
    void Prepare(GLuint program, const MainProgramInterface& uniforms, const FrameContext& frame, int width,
                 int height) const;

private:
    static void SetMemory(const MainProgramInterface& uniforms, const MemoryTextures& memory);

    MainProgramInterface full_;
    // The bar clock: host bars elapsed, counted where the bar phase wraps.
    float barWraps_ = 0.0f;
    float previousBarPhase_ = 0.0f;
};

}  // namespace fx
