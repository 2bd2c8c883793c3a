// FXBase: the effect framework. An effect adds its own parameters, sets its
// feature switches and calls Setup with its GLSL text; FXBase adds the
// framework parameters, assembles the shader texts and runs the frame's pass
// families around the effect's main pass.
#pragma once

#include "debris/debris_passes.h"
#include "diagnostics/perf_log.h"
#include "framework/blit_pass.h"
#include "framework/echo_history.h"
#include "framework/core/frame_context.h"
#include "framework/frame_rules.h"
#include "framework/input_stabiliser.h"
#include "framework/main_pass.h"
#include "framework/main_variants.h"
#include "framework/mask_field.h"
#include "framework/motion_field.h"
#include "framework/physics_field.h"
#include "framework/pre_pass.h"
#include "framework/state_pass.h"
#include "platform/plugin_base.h"

#include <array>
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

    bool EnsureFieldTargets(const FrameInputs& frame);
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
    // A parameter (of the effect's own, added before) whose value at or below
    // `offAtOrBelow` leaves the picture as the constant 0 would: the text does
    // nothing else with it. Frames with it off draw with a main program
    // compiled with it as that constant. At most two; before Setup.
    void DeclareSwitchParameter(const std::string& name, float offAtOrBelow);

    // The main program drawing this frame (the full one or a specialised
    // variant), for hooks that set uniforms of their own: in use from
    // SetBrandUniforms to AfterBrandDraw.
    GLuint MainProgramInUse() const { return mainProgramInUse_; }

private:
    // One of a family's programs, in the order Init compiles them.
    struct CompileStep {
        PassFamily* family;
        int step;
    };

    void ReleaseFieldTargets();
    // The frame's inputs, fixed before the first pass; false when the frame cannot run.
    bool ReadFrameInputs(const ffgl::ProcessOpenGLStruct& frame, FrameInputs& in);
    void ReadParameters(FrameInputs& in) const;
    void RunMainAndOutput(FrameContext& fc);
    void RunFamilies(PassFamily* const* families, size_t count, FrameContext& frame);
    void DrawMainPass(const FrameContext& frame, int width, int height);

    // Feature switches, fixed at construction.
    bool motionFeature_ = false;
    bool motionRevealFeature_ = false;
    bool genericInertia_ = false;
    int autoMaterial_ = 0;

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

    std::array<MainVariants::SwitchParameter, MainVariants::kMaxSwitchParameters> switchParameters_{};
    int switchParameterCount_ = 0;
    MainVariants variants_;
    GLuint mainProgramInUse_ = 0;

    // The families by role, in frame order: the fields before the effect's
    // hook, the effect memory, then the families that take the main pass's
    // picture (the first with a destination this frame runs).
    PassFamily* const fieldFamilies_[4] = {&stabiliser_, &maskField_, &motionField_, &physicsField_};
    PassFamily* const memoryFamilies_[3] = {&echoes_, &prePass_, &statePass_};
    OutputFamily* const outputFamilies_[2] = {&debris_, &blit_};
    // The framework's compile order: the first failure fails Init.
    const CompileStep compileOrder_[10] = {
        {&maskField_, MaskField::kExtraction}, {&maskField_, MaskField::kBlur},
        {&motionField_, 0},                    {&statePass_, 0},
        {&prePass_, 0},                        {&echoes_, 0},
        {&physicsField_, PhysicsField::kPhysics}, {&stabiliser_, 0},
        {&maskField_, MaskField::kSmoothing},  {&physicsField_, PhysicsField::kInertia}};
};

}  // namespace fx
