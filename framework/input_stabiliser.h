// The input stabiliser and the reveal history that follows it. The stabiliser
// calms a flickering matte and keeps the previous colour where the input turns
// transparent; its output becomes the current input of every later pass. The
// reveal history, for the wrapper's motion reveal, compares two stabilised
// frames, so it shares the stabiliser's size and warm-up.
#pragma once

#include "framework/pass_family.h"
#include "framework/ping_pong.h"
#include "platform/shader.h"

namespace fx {

class InputStabiliser final : public PassFamily {
public:
    bool Compile();

    // Replaces frame.currentInput when the stabiliser ran; publishes
    // frame.fields.reveal.
    void Run(FrameContext& frame) override;
    // Releases both programs and pairs; records a 0 x 0 size and clears the
    // running flags; the reveal compiles again on its next use.
    void Release() override;

private:
    struct BlendLocations {
        GLint amin = -1, warm = -1;
    };
    struct RevealLocations {
        GLint thr = -1;                          // the change map's
        GLint texel = -1, decay = -1, warm = -1;  // the history's
    };

    void RunStabiliser(FrameContext& frame);
    bool EnsureTargets(const FrameContext& frame, int width, int height);
    bool PrepareRevealPrograms();
    bool EnsureRevealTargets(const FrameContext& frame);
    void RunReveal(const FrameContext& frame);

    ffglex::Shader stabiliser_, revealChange_, reveal_;
    BlendLocations stabiliserLoc_;
    RevealLocations revealLoc_;
    PingPong stabilised_, history_;
    ffglex::RenderTarget change_;  // this frame's changed texels, for the history
    WarmUp stabiliserWarm_, revealWarm_;
    int width_ = 0, height_ = 0;
    bool stabiliserRunning_ = false;
    bool revealRunning_ = false;
};

}  // namespace fx
