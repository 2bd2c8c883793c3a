// FXBase: the effect framework. An effect adds its own parameters, sets its
// feature switches and calls Setup with its GLSL text; FXBase adds the
// framework parameters, assembles the shader texts and runs the frame's pass
// families around the effect's main pass.
#pragma once

#include "debris/debris_passes.h"
#include "diagnostics/perf_log.h"
#include "framework/blit_pass.h"
#include "framework/echo_history.h"
#include "framework/frame_context.h"
#include "framework/frame_rules.h"
#include "framework/input_stabiliser.h"
#include "framework/main_pass.h"
#include "framework/mask_field.h"
#include "framework/motion_field.h"
#include "framework/physics_field.h"
#include "framework/pre_pass.h"
#include "framework/state_pass.h"
#include "platform/plugin_base.h"

#include <string>

namespace fx {

using ffgl::FFResult;

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    FFResult Init() override;
    FFResult Render(const ffgl::ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Extension points of the effect interface, empty here; no effect of ours
    // overrides them yet, but effects built on the framework may.
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void AfterFieldPasses() {}
    virtual void SetBrandUniforms(GLuint /*program*/) {}
    virtual void AfterBrandDraw() {}

    bool EnsureFieldTargets(const FrameContext& frame);
    float RenderScale(int viewportWidth, int viewportHeight) const;

protected:
    // Called once, last in the effect's constructor.
    void Setup(const std::string& fragmentText, bool studioSwitch, int autoMaterial, int defaultScopeKind);

    bool brandFlag_ = false;

    // Effect memory, switched on before Setup. Echoes: `count` (1..4) past
    // frames at `scale` of the viewport, one captured per `interval` seconds
    // (the effect's `Delay` parameter, at least 0.02 s, when it has one).
    void EnableHistory(int count, float scale = 0.5f, float interval = 0.1f);
    // fxPre into a smaller target; a fixed size (both sides > 0) replaces the size rule.
    void EnablePre(float scale = 0.5f, int maxArea = 1036800, int fixedWidth = 0, int fixedHeight = 0);
    // fxState into a pair kept across frames, `iterations` draws per frame.
    void EnableState(float scale = 1.0f, int iterations = 1);

private:
    void ReleaseFieldTargets();
    void DrawMainPass(const FrameContext& frame, int width, int height);

    // Feature switches, fixed at construction.
    bool motionFeature_ = false;
    bool motionRevealFeature_ = false;
    bool genericInertia_ = false;
    int autoMaterial_ = 0;

    // Assembled in Setup for the memory programs that Init compiles.
    std::string preText_, stateText_;

    FrameworkParams params_;
    FrameStepClock stepClock_;
    FieldGrid recordedGrid_;

    // Pass families, in frame order.
    InputStabiliser stabiliser_;
    MaskField maskField_;
    MotionField motionField_;
    PhysicsField physicsField_;
    EchoHistory echoes_;
    PrePass prePass_;
    StatePass statePass_;
    MainPass mainPass_;
    BlitPass blit_;
    DebrisPasses debris_;

    diag::PerfLog perf_;
};

}  // namespace fx
