#include "framework/input_stabiliser.h"

#include "framework/motion_field.h"

#include <algorithm>

namespace fx {

bool InputStabiliser::Compile(const ffglqs::Plugin& /*plugin*/, int /*step*/) { return stabiliser_.Compile(); }

bool InputStabiliser::EnsureTargets(int width, int height) {
    if (width == width_ && height == height_ && stabilised_.side[0].IsMade() && stabilised_.side[1].IsMade())
        return true;

    withChange_[0].Release();
    withChange_[1].Release();
    stabilised_.Release();
    change_.Release();  // both made again at the new size by the reveal
    history_.Release();
    width_ = height_ = 0;
    stabiliserWarm_.Restart();
    revealWarm_.Restart();
    // The colour fallback reads the previous side from the first frame on.
    if (!CreateClearedPair(stabilised_, width, height, GL_RGBA8)) return false;
    width_ = width;
    height_ = height;
    return true;
}

void InputStabiliser::Run(FrameContext& frame) {
    RunStabiliser(frame);
    // Bound while a side exists, even on frames the reveal does not run.
    if (history_.Current().IsMade()) frame.fields.reveal = history_.Current().Texture();
}

void InputStabiliser::RunStabiliser(FrameContext& frame) {
    const bool runs = (frame.in.personScope && frame.in.edgeSmooth > 0.001f) || frame.in.motionReveal;
    if (!runs) {
        stabiliserRunning_ = false;
        revealRunning_ = false;
        return;
    }
    if (!stabiliserRunning_) {
        stabiliserWarm_.Restart();
        revealWarm_.Restart();
    }
    if (frame.in.motionReveal && !revealRunning_) revealWarm_.Restart();
    revealRunning_ = frame.in.motionReveal;
    stabiliserRunning_ = true;

    // The host texture's size, but never above the render size of a scaled output.
    int width = static_cast<int>(frame.in.hostTextureWidth);
    int height = static_cast<int>(frame.in.hostTextureHeight);
    if (frame.in.renderScale < 0.999f) {
        width = std::min(width, frame.in.renderWidth);
        height = std::min(height, frame.in.renderHeight);
    }
    // Without targets this frame goes on with the host texture; the next one tries again.
    if (!EnsureTargets(width, height)) return;
    const bool scaled = width != static_cast<int>(frame.in.hostTextureWidth) ||
                        height != static_cast<int>(frame.in.hostTextureHeight);
    // A scaled input's program is made on first use; without it the frame
    // goes on with the host texture.
    StabiliserProgram& stabiliser = scaled ? scaledStabiliser_ : stabiliser_;
    if (scaled && !stabiliser.CompileOnFirstUse()) return;

    // With the reveal on, this draw also writes which texels changed; without
    // its programs or targets the frame goes on without the reveal.
    const bool reveal = frame.in.motionReveal && PrepareRevealPrograms(scaled) && EnsureRevealTargets();
    if (reveal) {
        StabiliserChangeProgram& withChange = scaled ? scaledStabiliserChange_ : stabiliserChange_;
        const ffglex::PairFramebuffer& both = withChange_[stabilised_.index ^ 1];
        BeginPass(both.Framebuffer(), both.Width(), both.Height(), withChange);
        withChange.amin.Set(frame.in.amin);
        withChange.warm.Set(stabiliserWarm_.Uniform());
        withChange.thr.Set(0.14f - 0.11f * frame.in.revealSens);
    } else {
        BeginPass(stabilised_.Next(), stabiliser);
        stabiliser.amin.Set(frame.in.amin);
        stabiliser.warm.Set(stabiliserWarm_.Uniform());
    }
    PassProgram::BindTexture(StabUnits::kInput, frame.in.hostTexture);
    PassProgram::BindTexture(StabUnits::kPrevious, stabilised_.Current().Texture());
    frame.in.quad->Draw();
    stabilised_.Flip();
    stabiliserWarm_.AfterDraw();
    frame.currentInput = stabilised_.Current().Texture();

    if (reveal) RunReveal(frame);
}

// Compiled on first use; a failure is not retried until Clean.
bool InputStabiliser::PrepareRevealPrograms(bool scaled) {
    return (scaled ? scaledStabiliserChange_ : stabiliserChange_).CompileOnFirstUse() && reveal_.CompileOnFirstUse();
}

bool InputStabiliser::EnsureRevealTargets() {
    if (history_.side[0].IsMade() && history_.side[1].IsMade() && change_.IsMade() && withChange_[0].IsMade() &&
        withChange_[1].IsMade())
        return true;
    revealWarm_.Restart();
    // Written in full before it is read, every frame: no clear needed.
    if (!change_.Create(width_, height_, GL_R8)) return false;
    if (!withChange_[0].Create(stabilised_.side[0], change_) || !withChange_[1].Create(stabilised_.side[1], change_))
        return false;
    // The history decays from the first frame on, warm or not: it must start empty.
    return CreateClearedPair(history_, width_, height_, GL_RGBA8);
}

// The stabiliser's draw wrote which texels changed, once per texel; the
// reveal counts the changed texels around each one from that map, 4 fetches
// instead of 18.
void InputStabiliser::RunReveal(const FrameContext& frame) {
    const float decay = DecayPerFrame(frame.in.revealDecay, frame.in.previousDt);
    // Raw motion waits for both warm-ups: it compares two stabilised frames.
    const float warm = revealWarm_.counter < 1 && stabiliserWarm_.counter < 1 ? 1.0f : 0.0f;
    BeginPass(history_.Next(), reveal_);
    reveal_.Bind(RevealUnits::kChange, change_.Texture());
    reveal_.Bind(RevealUnits::kHistory, history_.Current().Texture());
    reveal_.texel.Set(1.0f / static_cast<float>(width_), 1.0f / static_cast<float>(height_));
    reveal_.decay.Set(decay);
    reveal_.warm.Set(warm);
    frame.in.quad->Draw();
    history_.Flip();
    revealWarm_.AfterDraw();
}

void InputStabiliser::Release() {
    stabiliser_.Release();
    scaledStabiliser_.Release();
    stabiliserChange_.Release();
    scaledStabiliserChange_.Release();
    reveal_.Release();
    withChange_[0].Release();
    withChange_[1].Release();
    stabilised_.Release();
    change_.Release();
    history_.Release();
    width_ = height_ = 0;
    stabiliserRunning_ = false;
    revealRunning_ = false;
}

}  // namespace fx
