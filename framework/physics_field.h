// The physics field: body velocity by optical flow on the smoothed mask field
// and the damped spring its acceleration drives; with generic inertia also the
// once-per-frame low-pass of the spring displacement that the wrapper reads.
#pragma once

#include "framework/pass_family.h"
#include "framework/ping_pong.h"
#include "platform/pair_framebuffer.h"
#include "platform/render_target.h"
#include "platform/shader.h"

namespace fx {

class PhysicsField final : public PassFamily {
public:
    // Generic inertia: the effect leaves the displacement to the wrapper, so
    // the inertia field exists.
    void EnableInertiaField() { inertiaFeature_ = true; }

    bool CompilePhysics();
    bool CompileInertia();
    bool CreateGridTargets(const FrameContext& frame);
    void ReleaseGridTargets();

    // Reads frame.fields.mask; publishes frame.fields.physics and .inertia.
    void Run(FrameContext& frame) override;
    void Release() override;

private:
    struct TapsLocations {
        GLint fieldTexel = -1, pad = -1;
    };
    struct PhysicsLocations {
        GLint fieldTexel = -1, tapScale = -1, tapOffset = -1, dt = -1, warm = -1, inertia = -1;
    };
    struct InertiaLocations {
        GLint aspYX = -1;
    };

    void RunSignalTaps(const FrameContext& frame);
    void RunInertiaLowPass(const FrameContext& frame);

    bool inertiaFeature_ = false;
    ffglex::Shader taps_, physics_, inertia_;
    TapsLocations tapsLoc_;
    PhysicsLocations physicsLoc_;
    InertiaLocations inertiaLoc_;
    PingPong physField_, springField_;
    // Side s of both pairs, written by one draw.
    ffglex::PairFramebuffer step_[2];
    // The signal's gradient and change per field texel, with a border.
    ffglex::RenderTarget tapsField_;
    // The low-passed displacement on a quarter of the field grid: smooth at
    // the disc's scale, so a quarter of the texels holds it.
    ffglex::RenderTarget inertiaField_;
    WarmUp warm_;
};

}  // namespace fx
