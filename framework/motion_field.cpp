// Motion detection, twice: the motion field on the field grid for effects, and
// the reveal history at the stabiliser size for the wrapper's motion reveal.
#include "framework/field_pass.h"
#include "framework/frame_rules.h"
#include "framework/fx_base.h"
#include "shaders/field_shaders.h"

#include <algorithm>
#include <cmath>

namespace fx {
namespace {

// Motion_Decay is the fade per 60 Hz frame; this is the fade for a step of dt.
float DecayPerFrame(float decay, float dt) {
    const double d = std::clamp(static_cast<double>(decay), 0.0, static_cast<double>(0.999f));
    return static_cast<float>(std::pow(d, static_cast<double>(dt) * 60.0));
}

}  // namespace

bool FXBase::CompileMotionProgram() {
    if (!CompilePassProgram(motionProgram_, kMotionFS, {{"inputTexture", 0}, {"prevTex", 1}})) return false;
    motionLoc_.maxUV = motionProgram_.Location("maxUV");
    motionLoc_.fieldTexel = motionProgram_.Location("fieldTexel");
    motionLoc_.sens = motionProgram_.Location("sens");
    motionLoc_.decay = motionProgram_.Location("decay");
    motionLoc_.warm = motionProgram_.Location("warm");
    return true;
}

void FXBase::RunMotionField(const FrameContext&) {
    const float sens = Read(params_.motionSens, 0.5f);
    const float decay = DecayPerFrame(Read(params_.motionDecay, 0.9f), dt_);
    {
        ScopedPass pass(motionField_.Next(), motionProgram_, hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedSamplerBinding input(GL_TEXTURE0, currentInput_);
        ffglex::ScopedSamplerBinding previous(GL_TEXTURE1, motionField_.Current().Texture());
        glUniform2f(motionLoc_.maxUV, maxUV_[0], maxUV_[1]);
        glUniform2f(motionLoc_.fieldTexel, 1.0f / static_cast<float>(kFieldWidth),
                    1.0f / static_cast<float>(fieldGridHeight_));
        glUniform1f(motionLoc_.sens, sens);
        glUniform1f(motionLoc_.decay, decay);
        glUniform1f(motionLoc_.warm, motionWarm_.Uniform());
        quad_.Draw();
    }
    motionField_.Flip();
    motionWarm_.AfterDraw();
}

// Compiled on first use; a failure is not retried until Clean.
bool FXBase::PrepareRevealProgram() {
    if (revealProgram_.IsReady()) return true;
    if (revealProgramFailed_) return false;
    if (!CompilePassProgram(revealProgram_, kRevealFS, {{"curTex", 0}, {"prevTex", 1}, {"histTex", 2}})) {
        revealProgramFailed_ = true;
        return false;
    }
    revealLoc_.texel = revealProgram_.Location("texel");
    revealLoc_.thr = revealProgram_.Location("thr");
    revealLoc_.decay = revealProgram_.Location("decay");
    revealLoc_.warm = revealProgram_.Location("warm");
    return true;
}

bool FXBase::EnsureRevealTargets() {
    if (revealHistory_.side[0].IsValid() && revealHistory_.side[1].IsValid()) return true;
    revealWarm_.Restart();
    // The history decays from the first frame on, warm or not: it must start empty.
    return CreateClearedPair(revealHistory_, stabiliserWidth_, stabiliserHeight_, GL_RGBA8, hostDrawFbo_,
                             hostReadFbo_);
}

void FXBase::RunRevealHistory(const FrameContext&) {
    if (!PrepareRevealProgram() || !EnsureRevealTargets()) return;

    const float sens = Read(params_.motionSens, 0.6f);
    const float decay = DecayPerFrame(Read(params_.motionDecay, 0.92f), dt_);
    // Raw motion waits for both warm-ups: it compares two stabilised frames.
    const float warm = revealWarm_.counter < 1 && stabWarm_.counter < 1 ? 1.0f : 0.0f;
    {
        ScopedPass pass(revealHistory_.Next(), revealProgram_, hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedSamplerBinding current(GL_TEXTURE0, stabilisedInput_.Current().Texture());
        ffglex::ScopedSamplerBinding previous(GL_TEXTURE1, stabilisedInput_.Next().Texture());
        ffglex::ScopedSamplerBinding history(GL_TEXTURE2, revealHistory_.Current().Texture());
        glUniform2f(revealLoc_.texel, 1.0f / static_cast<float>(stabiliserWidth_),
                    1.0f / static_cast<float>(stabiliserHeight_));
        glUniform1f(revealLoc_.thr, 0.14f - 0.11f * sens);
        glUniform1f(revealLoc_.decay, decay);
        glUniform1f(revealLoc_.warm, warm);
        quad_.Draw();
    }
    revealHistory_.Flip();
    revealWarm_.AfterDraw();
}

}  // namespace fx
