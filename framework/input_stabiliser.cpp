// The input stabiliser: calms a flickering matte and keeps the previous colour
// where the input turns transparent. Its output is the current input of every
// later pass of the frame; the reveal history follows it when motion reveal is on.
#include "framework/field_pass.h"
#include "framework/fx_base.h"
#include "shaders/field_shaders.h"

#include <algorithm>

namespace fx {

bool FXBase::CompileStabiliserProgram() {
    if (!CompilePassProgram(stabiliserProgram_, kStabFS, {{"inputTexture", 0}, {"prevTex", 1}})) return false;
    stabiliserLoc_.amin = stabiliserProgram_.Location("amin");
    stabiliserLoc_.warm = stabiliserProgram_.Location("warm");
    return true;
}

bool FXBase::EnsureStabiliserTargets(int width, int height) {
    if (width == stabiliserWidth_ && height == stabiliserHeight_ && stabilisedInput_.side[0].IsValid() &&
        stabilisedInput_.side[1].IsValid())
        return true;

    stabilisedInput_.Release();
    revealHistory_.Release();  // made again at the new size by the reveal
    stabiliserWidth_ = stabiliserHeight_ = 0;
    stabWarm_.Restart();
    revealWarm_.Restart();
    // The colour fallback reads the previous side from the first frame on.
    if (!CreateClearedPair(stabilisedInput_, width, height, GL_RGBA8, hostDrawFbo_, hostReadFbo_)) return false;
    stabiliserWidth_ = width;
    stabiliserHeight_ = height;
    return true;
}

void FXBase::RunStabiliserAndReveal(FrameContext& frame) {
    const bool runs = (frame.personScope && frame.edgeSmooth > 0.001f) || frame.motionReveal;
    if (!runs) {
        stabiliserRunning_ = false;
        revealRunning_ = false;
        return;
    }
    if (!stabiliserRunning_) {
        stabWarm_.Restart();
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
    if (!EnsureStabiliserTargets(width, height)) return;

    {
        ScopedPass pass(stabilisedInput_.Next(), stabiliserProgram_, hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedSamplerBinding input(GL_TEXTURE0, frame.hostTexture);
        ffglex::ScopedSamplerBinding previous(GL_TEXTURE1, stabilisedInput_.Current().Texture());
        glUniform1f(stabiliserLoc_.amin, frame.amin);
        glUniform1f(stabiliserLoc_.warm, stabWarm_.Uniform());
        quad_.Draw();
    }
    stabilisedInput_.Flip();
    stabWarm_.AfterDraw();
    currentInput_ = stabilisedInput_.Current().Texture();

    if (frame.motionReveal) RunRevealHistory(frame);
}

}  // namespace fx
