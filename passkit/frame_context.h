// What one host frame hands from family to family: the inputs decided before
// the first pass, and the products (the current input, the fields and the
// effect memory) each family publishes for the ones after it.
#pragma once

#include "platform/gl.h"
#include "platform/host_frame_state.h"
#include "platform/params.h"
#include "platform/screen_quad.h"

#include <cstdint>

namespace ffglqs {
class Plugin;
}

namespace fx {

using ffglex::HostBinding;

struct FieldGrid {
    int width = 0, height = 0;

    float TexelX() const { return 1.0f / static_cast<float>(width); }
    float TexelY() const { return 1.0f / static_cast<float>(height); }
};

// The fields of this frame as the families publish them; 0 where a field does
// not exist or is not to be bound.
struct FieldTextures {
    GLuint mask = 0;     // mask field, latest side
    GLuint maskRaw = 0;  // this frame's extraction, before blurs and smoothing (kMaskFS)
    GLuint motion = 0;   // motion field (motion feature)
    GLuint physics = 0;  // (body velocity, spring displacement)
    GLuint inertia = 0;  // the shift the wrapper applies (generic inertia)
    GLuint reveal = 0;   // reveal history, while a valid side exists
    GLuint studioLight = 0, studioSlope = 0;  // Studio 3D's light on the field grid, in frames it is on
};

// Effect memory as its families publish it for the main pass (and the pre-pass
// target for the state pass); 0 where a facility is off or its target was not made.
struct MemoryTextures {
    GLuint echo[4] = {0, 0, 0, 0};  // newest first
    float echoAge[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int echoCount = 0;
    GLuint pre = 0;
    float preTexel[2] = {0.0f, 0.0f};
    GLuint state = 0;
    float stateTexel[2] = {0.0f, 0.0f};
    float stateDt = 1.0f / 60.0f;
};

// Framework parameters, found by name once the list is final (it never
// changes afterwards); null when the effect's list lacks one.
struct FrameworkParams {
    const ffglqs::Param *maskSource = nullptr, *scope = nullptr, *lumaKey = nullptr, *renderScale = nullptr,
                        *edgeSmooth = nullptr, *motionMode = nullptr, *motion = nullptr, *motionSens = nullptr,
                        *motionDecay = nullptr, *inertia = nullptr, *delay = nullptr, *debris = nullptr,
                        *material = nullptr, *collide = nullptr, *ground = nullptr, *studio = nullptr;

    static float Read(const ffglqs::Param* p, float fallback) { return p ? p->GetValue() : fallback; }
};

// What the frame is given: the host's bindings and texture, the clock, the
// sizes and the parameters, each read once with its fallback. Fixed before the
// first pass; every family reads it and none writes it.
struct FrameInputs {
    HostBinding host;
    const ffglex::ScreenQuad* quad = nullptr;
    // Sends the SDK's uniforms to the effect's other programs (pre-pass, state).
    const ffglqs::Plugin* plugin = nullptr;
    double now = 0.0;  // the host clock
    // This frame's step, and the previous frame's, which the stabiliser's
    // smoothing, the reveal and the motion field fade by.
    float dt = 1.0f / 60.0f;
    float previousDt = 1.0f / 60.0f;

    // The host's first input; its hardware size taken as at least 1.
    GLuint hostTexture = 0;
    uint32_t hostTextureWidth = 1, hostTextureHeight = 1;
    float maxUV[2] = {1.0f, 1.0f};

    FieldGrid grid;
    float renderScale = 1.0f;
    int renderWidth = 0, renderHeight = 0;

    int maskMode = 0;  // 0 alpha, 1 luma key, 2 full frame
    float lumaKey = 0.12f;
    float edgeSmooth = 0.8f;
    float amin = 0.0f;  // 1 - smoothing base, from the previous frame's step
    bool motionReveal = false;
    bool personScope = true;
    float inertia = 1.0f;
    float studio = 0.0f;  // Studio_3D, 0 without the studio switch
    // Motion_Sens and Motion_Decay with the motion field's fallbacks and with
    // the reveal's.
    float motionSens = 0.5f, motionDecay = 0.9f;
    float revealSens = 0.6f, revealDecay = 0.92f;
    float delay = -1.0f;  // the effect's Delay parameter, -1 without one
    int material = 0;     // the Material option, rounded
    float debris = 0.0f, collide = 1.0f, ground = 1.0f;

    // The bar clock as it stood before the main pass updates it this frame.
    float beatClockBefore = 0.0f;
};

// One host frame as it passes from family to family: its inputs and what the
// families made so far, each product written by the family that owns it.
// Lives on the stack of FXBase::Render.
struct FrameContext {
    explicit FrameContext(const FrameInputs& inputs) : in(inputs), currentInput(inputs.hostTexture) {}

    const FrameInputs& in;
    // What every pass samples as the picture: the host texture, or the
    // stabiliser's output once it ran (InputStabiliser).
    GLuint currentInput;
    // mask, maskRaw: MaskField; motion: MotionField; physics, inertia:
    // PhysicsField; reveal: InputStabiliser.
    FieldTextures fields;
    // echo*: EchoHistory; pre*: PrePass; state*: StatePass.
    MemoryTextures memory;
};

}  // namespace fx
