// What one host frame hands from stage to stage: the host's bindings, the
// sizes and parameters decided up front, the current input and the fields the
// passes made so far. Lives on the stack of FXBase::Render.
#pragma once

#include "platform/gl.h"
#include "platform/params.h"
#include "platform/screen_quad.h"

#include <cstdint>

namespace ffglqs {
class Plugin;
}

namespace fx {

// The host's framebuffers and viewport, read once at the start of the frame;
// every pass puts them back.
struct HostBinding {
    GLuint drawFbo = 0, readFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};

    void RestoreViewport() const { glViewport(viewport[0], viewport[1], viewport[2], viewport[3]); }
};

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
    GLuint inertia = 0;  // low-passed displacement (generic inertia on a big output)
    GLuint reveal = 0;   // reveal history, while a valid side exists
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
                        *material = nullptr, *collide = nullptr, *ground = nullptr;

    static float Read(const ffglqs::Param* p, float fallback) { return p ? p->GetValue() : fallback; }
};

struct FrameContext {
    HostBinding host;
    const ffglex::ScreenQuad* quad = nullptr;
    const FrameworkParams* params = nullptr;
    // Sends the SDK's uniforms to the effect's other programs (pre-pass, state).
    const ffglqs::Plugin* plugin = nullptr;
    double now = 0.0;  // the host clock

    // The host's first input; its hardware size taken as at least 1.
    GLuint hostTexture = 0;
    uint32_t hostTextureWidth = 1, hostTextureHeight = 1;
    float maxUV[2] = {1.0f, 1.0f};
    // What every pass samples as the picture: the host texture, or the
    // stabiliser's output once it ran.
    GLuint currentInput = 0;

    FieldGrid grid;
    float renderScale = 1.0f;
    int renderWidth = 0, renderHeight = 0;

    // The previous frame's step until the clock steps after the motion field,
    // this frame's from the physics on.
    float dt = 1.0f / 60.0f;

    int maskMode = 0;  // 0 alpha, 1 luma key, 2 full frame
    float lumaKey = 0.12f;
    float edgeSmooth = 0.8f;
    float amin = 0.0f;  // 1 - smoothing base, from the previous frame's step
    bool motionReveal = false;
    bool personScope = true;
    float inertia = 1.0f;

    FieldTextures fields;

    // The bar clock as it stood before the main pass updates it this frame.
    float beatClockBefore = 0.0f;
    MemoryTextures memory;
};

}  // namespace fx
