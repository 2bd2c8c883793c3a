// What an FXBase holds: its pass families in frame order, the frame's clock
// and parameters, the main program's variants and the performance log. Seen
// by FXBase's own sources only, so that an effect's include stays narrow.
#pragma once

#include "debris/debris_passes.h"
#include "diagnostics/perf_log.h"
#include "framework/blit_pass.h"
#include "framework/echo_history.h"
#include "framework/frame_rules.h"
#include "framework/fx_base.h"
#include "framework/input_stabiliser.h"
#include "framework/main_pass.h"
#include "framework/main_variants.h"
#include "framework/mask_field.h"
#include "framework/motion_field.h"
#include "framework/physics_field.h"
#include "framework/pre_pass.h"
#include "framework/state_pass.h"
#include "passkit/frame_context.h"

#include <array>

namespace fx {

struct FXBase::Passes {
    // One of a family's programs, in the order Init compiles them.
    struct CompileStep {
        PassFamily* family;
        int step;
    };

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
    // The variants' frame switch of each of the effect's own, and of its
    // region's inside and outside (-1: none).
    std::array<int, 2> frameSwitches_{};
    int frameSwitchCount_ = 0;
    int regionInside_ = -1, regionOutside_ = -1;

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
