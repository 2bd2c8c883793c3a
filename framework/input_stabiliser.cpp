#include "framework/input_stabiliser.h"

#include "framework/field_pass.h"
#include "framework/motion_field.h"
#include "shaders/field_shaders.h"

#include <algorithm>

namespace fx {

bool InputStabiliser::Compile() {
    if (!CompilePassProgram(stabiliser_, kStabFS, StabUnits::kList)) return false;
    stabiliserLoc_.amin = stabiliser_.Location("amin");
    stabiliserLoc_.warm = stabiliser_.Location("warm");
    return true;
}

bool InputStabiliser::EnsureTargets(const FrameContext& frame, int width, int height) {
    if (width == width_ && height == height_ && stabilised_.side[0].IsMade() && stabilised_.side[1].IsMade())
        return true;

    stabilised_.Release();
    change_.Release();  // both made again at the new size by the reveal
    history_.Release();
    width_ = height_ = 0;
    stabiliserWarm_.Restart();
    revealWarm_.Restart();
    // The colour fallback reads the previous side from the first frame on.
    if (!CreateClearedPair(stabilised_, width, height, GL_RGBA8, frame.host)) return false;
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
    const bool runs = (frame.personScope && frame.edgeSmooth > 0.001f) || frame.motionReveal;
    if (!runs) {
        stabiliserRunning_ = false;
        revealRunning_ = false;
        return;
    }
    if (!stabiliserRunning_) {
        stabiliserWarm_.Restart();
        revealWarm_.Restart();
    }
    if (frame.motionReveal && !revealRunning_) revealWarm_.Restart();
    revealRunning_ = frame.motionReveal;
    stabiliserRunning_ = true;

    // The host texture's size, but never above the render size of a scaled output.
    int width = static_cast<int>(frame.hostTextureWidth);
    int height = static_cast<int>(frame.hostTextureHeight);
    if (frame.renderScale < 0.999f) {
        width = std::min(width, frame.renderWidth);
        height = std::min(height, frame.renderHeight);
    }
    // Without targets this frame goes on with the host texture; the next one tries again.
    if (!EnsureTargets(frame, width, height)) return;

    {
        ScopedPass pass(stabilised_.Next(), stabiliser_, frame.host);
        ffglex::ScopedSamplerBinding input(TextureUnit(StabUnits::kInput), frame.hostTexture);
        ffglex::ScopedSamplerBinding previous(TextureUnit(StabUnits::kPrevious), stabilised_.Current().Texture());
        glUniform1f(stabiliserLoc_.amin, frame.amin);
        glUniform1f(stabiliserLoc_.warm, stabiliserWarm_.Uniform());
        frame.quad->Draw();
    }
    stabilised_.Flip();
    stabiliserWarm_.AfterDraw();
    frame.currentInput = stabilised_.Current().Texture();

    if (frame.motionReveal) RunReveal(frame);
}

// Compiled on first use; a failure is not retried until Clean.
bool InputStabiliser::PrepareRevealPrograms() {
    if (revealChange_.IsMade() && reveal_.IsMade()) return true;
    if (!CompileOnFirstUse(revealChange_, kRevealChangeFS, RevealChangeUnits::kList)) return false;
    if (!CompileOnFirstUse(reveal_, kRevealFS, RevealUnits::kList)) return false;
    revealLoc_.thr = revealChange_.Location("thr");
    revealLoc_.texel = reveal_.Location("texel");
    revealLoc_.decay = reveal_.Location("decay");
    revealLoc_.warm = reveal_.Location("warm");
    return true;
}

bool InputStabiliser::EnsureRevealTargets(const FrameContext& frame) {
    if (history_.side[0].IsMade() && history_.side[1].IsMade() && change_.IsMade()) return true;
    revealWarm_.Restart();
    // Written in full before it is read, every frame: no clear needed.
    if (!change_.Create(width_, height_, GL_R8)) return false;
    // The history decays from the first frame on, warm or not: it must start empty.
    return CreateClearedPair(history_, width_, height_, GL_RGBA8, frame.host);
}

// Two draws: which texels changed, once per texel; then the reveal counts the
// changed texels around each one from that map, 4 fetches instead of 18.
void InputStabiliser::RunReveal(const FrameContext& frame) {
    if (!PrepareRevealPrograms() || !EnsureRevealTargets(frame)) return;

    const FrameworkParams& params = *frame.params;
    const float sens = params.Read(params.motionSens, 0.6f);
    const float decay = DecayPerFrame(params.Read(params.motionDecay, 0.92f), frame.dt);
    // Raw motion waits for both warm-ups: it compares two stabilised frames.
    const float warm = revealWarm_.counter < 1 && stabiliserWarm_.counter < 1 ? 1.0f : 0.0f;
    {
        ScopedPass pass(change_, revealChange_, frame.host);
        ffglex::ScopedSamplerBinding current(TextureUnit(RevealChangeUnits::kCurrent),
                                             stabilised_.Current().Texture());
        ffglex::ScopedSamplerBinding previous(TextureUnit(RevealChangeUnits::kPrevious),
                                              stabilised_.Next().Texture());
        glUniform1f(revealLoc_.thr, 0.14f - 0.11f * sens);
        frame.quad->Draw();
    }
    {
        ScopedPass pass(history_.Next(), reveal_, frame.host);
        ffglex::ScopedSamplerBinding change(TextureUnit(RevealUnits::kChange), change_.Texture());
        ffglex::ScopedSamplerBinding history(TextureUnit(RevealUnits::kHistory), history_.Current().Texture());
        glUniform2f(revealLoc_.texel, 1.0f / static_cast<float>(width_), 1.0f / static_cast<float>(height_));
        glUniform1f(revealLoc_.decay, decay);
        glUniform1f(revealLoc_.warm, warm);
        frame.quad->Draw();
    }
    history_.Flip();
    revealWarm_.AfterDraw();
}

void InputStabiliser::Release() {
    stabiliser_.Release();
    revealChange_.Release();
    reveal_.Release();
    stabilised_.Release();
    change_.Release();
    history_.Release();
    width_ = height_ = 0;
    stabiliserRunning_ = false;
    revealRunning_ = false;
}

}  // namespace fx
