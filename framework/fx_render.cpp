// One host frame: field grid, passes, the main pass into its destination and
// the way back to the host's framebuffer.
#include "framework/fx_base.h"

#include "framework/field_pass.h"
#include "framework/frame_rules.h"
#include "diagnostics/pass_timer.h"
#include "platform/scoped_bindings.h"
#include "shaders/pass_shaders.h"

#include <algorithm>
#include <cmath>

namespace fx {
namespace {

// Textures bound for one draw on units beyond the scoped ones, unbound again
// (newest first) when the draw is done; unit 0 is selected at the end.
class ExtraTextureUnits {
public:
    void Bind(GLenum unit, GLuint texture) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        units_[count_++] = unit;
    }
    ~ExtraTextureUnits() {
        while (count_ > 0) {
            glActiveTexture(units_[--count_]);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }

private:
    GLenum units_[16] = {};
    int count_ = 0;
};

}  // namespace

bool FXBase::EnsureFieldTargets(int width, int height) {
    if (fieldGridWidth_ == width && fieldGridHeight_ == height && fieldTarget_.IsValid() && blurTarget_.IsValid())
        return true;

    ReleaseFieldTargets();
    fieldGridWidth_ = fieldGridHeight_ = 0;

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    ffglex::ScopedViewport clearViewport(0, 0, width, height, viewport);

    if (!fieldTarget_.Create(width, height, GL_RGBA16F) || !blurTarget_.Create(width, height, GL_RGBA16F) ||
        !maskField_.side[0].Create(width, height, GL_RGBA16F) || !maskField_.side[1].Create(width, height, GL_RGBA16F))
        return false;
    fieldSmoothWarm_.Restart();

    if (motionFeature_) {
        if (!CreateClearedPair(motionField_, width, height, GL_RGBA16F, hostDrawFbo_, hostReadFbo_)) return false;
        motionWarm_.Restart();
    }

    if (!physField_.side[0].Create(width, height, GL_RGBA16F) ||
        !springField_.side[0].Create(width, height, GL_RGBA16F))
        return false;
    if (genericInertia_ && !inertiaField_.Create(width, height, GL_RGBA16F)) return false;
    ClearToTransparent(physField_.side[0], hostDrawFbo_, hostReadFbo_);
    ClearToTransparent(springField_.side[0], hostDrawFbo_, hostReadFbo_);
    if (!physField_.side[1].Create(width, height, GL_RGBA16F) ||
        !springField_.side[1].Create(width, height, GL_RGBA16F))
        return false;
    ClearToTransparent(physField_.side[1], hostDrawFbo_, hostReadFbo_);
    ClearToTransparent(springField_.side[1], hostDrawFbo_, hostReadFbo_);
    physicsWarm_.Restart();
    previousPhysicsTime_ = -1.0;

    fieldGridWidth_ = width;
    fieldGridHeight_ = height;
    return true;
}

FFResult FXBase::Render(const ffgl::ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0]) return ffgl::kFail;
    const ffgl::TextureStruct& input = *frame.inputTextures[0];
    currentInput_ = input.handle;
    maxUV_[0] = static_cast<float>(input.width) / static_cast<float>(std::max(1u, input.hardwareWidth));
    maxUV_[1] = static_cast<float>(input.height) / static_cast<float>(std::max(1u, input.hardwareHeight));

    // The host's framebuffers and viewport, read once: every pass puts them back.
    FrameContext fc{};
    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_VIEWPORT, fc.hostViewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    hostDrawFbo_ = static_cast<GLuint>(drawFbo);
    hostReadFbo_ = static_cast<GLuint>(readFbo);
    fc.hostTexture = input.handle;
    fc.hostTextureWidth = std::max(1u, input.hardwareWidth);
    fc.hostTextureHeight = std::max(1u, input.hardwareHeight);
    const GLint* hostViewport = fc.hostViewport;

    // Field grid, from the plug-in viewport (not the GL viewport).
    const int fieldHeight = FieldHeight(static_cast<int>(viewport_.width), static_cast<int>(viewport_.height));
    if (!EnsureFieldTargets(kFieldWidth, fieldHeight)) return ffgl::kFail;

    fc.maskMode = static_cast<int>(std::lroundf(Read(params_.maskSource, 0.0f)));
    if (params_.scope && params_.scope->GetValue() < 0.5f) fc.maskMode = 2;
    fc.lumaKey = Read(params_.lumaKey, 0.12f);

    perf_.FrameBegin();

    fc.renderScale = RenderScale(hostViewport[2], hostViewport[3]);
    fc.renderWidth = RenderSide(hostViewport[2], fc.renderScale);
    fc.renderHeight = RenderSide(hostViewport[3], fc.renderScale);
    bigOutput_ = genericInertia_ && IsBigOutput(fc.renderWidth, fc.renderHeight);

    // ---- stab: the input stabiliser and the reveal history
    diag::PassTimerBegin(diag::kStab);
    fc.edgeSmooth = Read(params_.edgeSmooth, 0.8f);
    const double smoothingBase = std::pow(0.9 * static_cast<double>(fc.edgeSmooth), static_cast<double>(dt_) * 60.0);
    fc.amin = static_cast<float>(1.0 - smoothingBase);
    fc.motionReveal = motionRevealFeature_ && Read(params_.motionMode, 0.0f) > 0.5f && Read(params_.motion, 1.0f) > 0.001f;
    fc.personScope = params_.scope ? params_.scope->GetValue() >= 0.5f : true;
    RunStabiliserAndReveal(fc);

    // ---- fields: mask, motion, physics, inertia low-pass
    diag::PassTimerBegin(diag::kFields);
    RunMaskField(fc);
    if (motionFeature_) RunMotionField(fc);

    dt_ = FrameStep(previousPhysicsTime_, hostTime_);
    previousPhysicsTime_ = hostTime_;

    const float inertia = Read(params_.inertia, 1.0f);
    RunPhysics(fc, inertia);
    if (bigOutput_ && inertia > 0.0f && inertiaField_.IsValid()) RunInertiaLowPass(fc);

    glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);
    AfterFieldPasses();

    // ---- effect memory (echoes, pre-pass, state): this effect uses none
    diag::PassTimerBegin(diag::kHist);
    diag::PassTimerBegin(diag::kPre);
    diag::PassTimerBegin(diag::kState);

    // ---- main: into the debris source target while the debris runs (its
    // render draw scales and writes the picture), else into the render-scale
    // target when the output is scaled and the blit is ready, else straight
    // into the host framebuffer.
    diag::PassTimerBegin(diag::kMain);
    const bool toDebris = std::lroundf(Read(params_.material, 0.0f)) != 0 && Read(params_.debris, 0.0f) > 0.001f &&
                          PrepareDebris(fc.renderWidth, fc.renderHeight);
    bool toRenderScaleTarget = false;
    if (!toDebris) {
        if (fc.renderScale < 0.999f && PrepareBlit())
            toRenderScaleTarget = AcquireSharedTarget(SharedSlot::RenderScale, fc.renderWidth, fc.renderHeight);
        renderScaleWidth_ = toRenderScaleTarget ? fc.renderWidth : 0;
        renderScaleHeight_ = toRenderScaleTarget ? fc.renderHeight : 0;
    }

    if (toDebris) {
        const ffglex::RenderTarget& target = *sharedSlots_[static_cast<int>(SharedSlot::DebrisSource)].Target();
        ffglex::ScopedFBOBinding bind(target.Framebuffer(), hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedViewport viewport(0, 0, debris_.Width(), debris_.Height(), hostViewport);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawMainPass(true, debris_.Width(), debris_.Height());
    } else if (toRenderScaleTarget) {
        const ffglex::RenderTarget& target = *sharedSlots_[static_cast<int>(SharedSlot::RenderScale)].Target();
        ffglex::ScopedFBOBinding bind(target.Framebuffer(), hostDrawFbo_, hostReadFbo_);
        ffglex::ScopedViewport viewport(0, 0, fc.renderWidth, fc.renderHeight, hostViewport);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawMainPass(true, fc.renderWidth, fc.renderHeight);
    } else {
        DrawMainPass(false, 0, 0);
    }

    // ---- blit: scale the render-size picture up to the host viewport
    diag::PassTimerBegin(diag::kBlit);
    if (toRenderScaleTarget) DrawBlit(hostViewport);

    diag::PassTimerBegin(diag::kDebris);
    if (toDebris) RenderDebris(hostViewport);

    // The host's contract wants unit 0 selected when the call returns.
    glActiveTexture(GL_TEXTURE0);
    diag::PassTimerEndFrame();
    perf_.FrameEnd(hostViewport[2], hostViewport[3], fc.renderScale);
    return ffgl::kSuccess;
}

void FXBase::DrawMainPass(bool offscreen, int width, int height) {
    ffglex::ScopedShaderBinding program(shader_.GetGLID());
    ExtraTextureUnits units;

    units.Bind(GL_TEXTURE0, currentInput_);
    glUniform2f(mainLoc_.maxUV, maxUV_[0], maxUV_[1]);
    glUniform2f(mainLoc_.fieldTexel, 1.0f / static_cast<float>(kFieldWidth),
                1.0f / static_cast<float>(fieldGridHeight_));
    if (offscreen) glUniform2f(mainLoc_.resolution, static_cast<float>(width), static_cast<float>(height));

    units.Bind(GL_TEXTURE1, maskField_.Current().Texture());
    if (barPhase_ < previousBarPhase_ - 0.5f) barWraps_ += 1.0f;
    previousBarPhase_ = barPhase_;
    glUniform1f(mainLoc_.beatClock, barWraps_ + barPhase_);

    if (motionFeature_) units.Bind(GL_TEXTURE3, motionField_.Current().Texture());
    units.Bind(GL_TEXTURE5, physField_.Current().Texture());
    const bool inertiaBound = genericInertia_ && bigOutput_ && inertiaField_.IsValid();
    if (inertiaBound) units.Bind(GL_TEXTURE15, inertiaField_.Texture());
    if (genericInertia_) glUniform1f(mainLoc_.fxInertiaPre, inertiaBound ? 1.0f : 0.0f);
    if (motionRevealFeature_ && revealHistory_.Current().IsValid())
        units.Bind(GL_TEXTURE6, revealHistory_.Current().Texture());

    if (brandFlag_) SetBrandUniforms(shader_.GetGLID());
    BeforeMainDraw();
    quad_.Draw();
    AfterMainDraw();
    if (brandFlag_) AfterBrandDraw();
}

bool FXBase::PrepareBlit() {
    if (blitProgram_.IsReady()) return true;
    if (blitProgramFailed_) return false;
    if (!blitProgram_.Compile(kPassVS, kBlitFS)) {
        blitProgramFailed_ = true;
        return false;
    }
    glProgramUniform1i(blitProgram_.GetGLID(), blitProgram_.Location("src"), 0);
    return true;
}

void FXBase::DrawBlit(const GLint hostViewport[4]) {
    glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);
    ffglex::ScopedShaderBinding program(blitProgram_.GetGLID());
    ffglex::ScopedSamplerBinding source(GL_TEXTURE0, sharedSlots_[0].Target()->Texture());
    quad_.Draw();
}

}  // namespace fx
