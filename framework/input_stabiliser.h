// The input stabiliser and the reveal history that follows it. The stabiliser
// calms a flickering matte and keeps the previous colour where the input turns
// transparent; its output becomes the current input of every later pass. The
// reveal history, for the wrapper's motion reveal, compares two stabilised
// frames, so it shares the stabiliser's size and warm-up.
#pragma once

#include "passkit/pass_program.h"
#include "passkit/pass_family.h"
#include "passkit/ping_pong.h"
#include "platform/pair_framebuffer.h"
#include "shaders/field_shaders.h"

namespace fx {

class InputStabiliser final : public PassFamily {
public:
    InputStabiliser() : PassFamily(diag::kStab) {}

    // The stabiliser; those for a scaled input and the reveal's are made on first use.
    bool Compile(const ffglqs::Plugin& plugin, int step) override;

    // Replaces frame.currentInput when the stabiliser ran; publishes
    // frame.fields.reveal.
    void Run(FrameContext& frame) override;
    // Releases both programs and pairs; records a 0 x 0 size and clears the
    // running flags; the reveal compiles again on its next use.
    void Release() override;

private:
    // For an input of the stabiliser's size, or (`Scaled` texts) of any size.
    struct StabiliserProgram : PassProgram {
        explicit StabiliserProgram(const char* text) : PassProgram(text, StabUnits::kList) {}
        ffglex::UniformFloat amin{*this, "amin"}, warm{*this, "warm"};
    };
    // With the reveal on: the same draw writes the change map too.
    struct StabiliserChangeProgram : PassProgram {
        explicit StabiliserChangeProgram(const char* text) : PassProgram(text, StabUnits::kList) {}
        ffglex::UniformFloat amin{*this, "amin"}, warm{*this, "warm"}, thr{*this, "thr"};
    };
    struct RevealProgram : PassProgram {
        RevealProgram() : PassProgram(kRevealFS, RevealUnits::kList) {}
        ffglex::UniformVec2 texel{*this, "texel"};
        ffglex::UniformFloat decay{*this, "decay"}, warm{*this, "warm"};
    };

    void RunStabiliser(FrameContext& frame);
    bool EnsureTargets(int width, int height);
    bool PrepareRevealPrograms(bool scaled);
    bool EnsureRevealTargets();
    void RunReveal(const FrameContext& frame);

    StabiliserProgram stabiliser_{kStabFS}, scaledStabiliser_{kStabScaledFS};
    StabiliserChangeProgram stabiliserChange_{kStabChangeFS}, scaledStabiliserChange_{kStabScaledChangeFS};
    RevealProgram reveal_;
    PingPong stabilised_, history_;
    ffglex::RenderTarget change_;  // this frame's changed texels, for the history
    // Each stabilised side with the change map, written by one draw.
    ffglex::PairFramebuffer withChange_[2];
    WarmUp stabiliserWarm_, revealWarm_;
    int width_ = 0, height_ = 0;
    bool stabiliserRunning_ = false;
    bool revealRunning_ = false;
};

}  // namespace fx
