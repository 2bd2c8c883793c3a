// One host frame: the frame context, then the pass families top to bottom,
// each under its timing stage.
#include "framework/fx_base.h"

#include "diagnostics/pass_timer.h"
#include "platform/scoped_bindings.h"

#include <algorithm>
#include <cmath>

namespace fx {

bool FXBase::EnsureFieldTargets(const FrameContext& frame) {
    if (recordedGrid_.width == frame.grid.width && recordedGrid_.height == frame.grid.height &&
        maskField_.HasGridTargets())
        return true;

    ReleaseFieldTargets();
    recordedGrid_ = FieldGrid{};

    ffglex::ScopedViewport clearViewport(0, 0, frame.grid.width, frame.grid.height, frame.host.viewport);
    if (!maskField_.CreateGridTargets(frame)) return false;
    if (motionFeature_ && !motionField_.CreateGridTargets(frame)) return false;
    if (!physicsField_.CreateGridTargets(frame)) return false;
    stepClock_.Restart();

    recordedGrid_ = frame.grid;
    return true;
}

void FXBase::ReleaseFieldTargets() {
    maskField_.ReleaseGridTargets();
    motionField_.ReleaseGridTargets();
    physicsField_.ReleaseGridTargets();
}

FFResult FXBase::Render(const ffgl::ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0]) return ffgl::kFail;
    const ffgl::TextureStruct& input = *frame.inputTextures[0];

    FrameContext fc;
    fc.quad = &quad_;
    fc.params = &params_;
    fc.plugin = this;
    fc.now = hostTime_;
    fc.hostTexture = input.handle;
    fc.currentInput = input.handle;
    fc.hostTextureWidth = std::max(1u, input.hardwareWidth);
    fc.hostTextureHeight = std::max(1u, input.hardwareHeight);
    fc.maxUV[0] = static_cast<float>(input.width) / static_cast<float>(fc.hostTextureWidth);
    fc.maxUV[1] = static_cast<float>(input.height) / static_cast<float>(fc.hostTextureHeight);

    // The host's framebuffers and viewport, read once: every pass puts them back.
    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_VIEWPORT, fc.host.viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    fc.host.drawFbo = static_cast<GLuint>(drawFbo);
    fc.host.readFbo = static_cast<GLuint>(readFbo);
    const GLint* hostViewport = fc.host.viewport;

    // Field grid, from the plug-in viewport (not the GL viewport).
    fc.grid.width = kFieldWidth;
    fc.grid.height = FieldHeight(static_cast<int>(viewport_.width), static_cast<int>(viewport_.height));
    if (!EnsureFieldTargets(fc)) return ffgl::kFail;

    const FrameworkParams& p = params_;
    fc.maskMode = static_cast<int>(std::lroundf(p.Read(p.maskSource, 0.0f)));
    if (p.scope && p.scope->GetValue() < 0.5f) fc.maskMode = 2;
    fc.lumaKey = p.Read(p.lumaKey, 0.12f);

    perf_.FrameBegin();

    fc.renderScale = RenderScale(hostViewport[2], hostViewport[3]);
    fc.renderWidth = RenderSide(hostViewport[2], fc.renderScale);
    fc.renderHeight = RenderSide(hostViewport[3], fc.renderScale);
    fc.dt = stepClock_.dt;

    // ---- stab: the input stabiliser and the reveal history
    diag::PassTimerBegin(diag::kStab);
    fc.edgeSmooth = p.Read(p.edgeSmooth, 0.8f);
    const double smoothingBase = std::pow(0.9 * static_cast<double>(fc.edgeSmooth), static_cast<double>(fc.dt) * 60.0);
    fc.amin = static_cast<float>(1.0 - smoothingBase);
    fc.motionReveal = motionRevealFeature_ && p.Read(p.motionMode, 0.0f) > 0.5f && p.Read(p.motion, 1.0f) > 0.001f;
    fc.personScope = p.scope ? p.scope->GetValue() >= 0.5f : true;
    stabiliser_.Run(fc);

    // ---- fields: mask, motion, then the clock steps for physics and inertia low-pass
    diag::PassTimerBegin(diag::kFields);
    maskField_.Run(fc);
    if (motionFeature_) motionField_.Run(fc);
    fc.dt = stepClock_.Step(fc.now);
    fc.inertia = p.Read(p.inertia, 1.0f);
    physicsField_.Run(fc);

    fc.host.RestoreViewport();
    AfterFieldPasses();

    // ---- effect memory, for effects that asked for it
    fc.beatClockBefore = mainPass_.BeatClockBefore(barPhase_);
    diag::PassTimerBegin(diag::kHist);
    if (echoes_.IsEnabled()) echoes_.Run(fc);
    diag::PassTimerBegin(diag::kPre);
    if (prePass_.IsEnabled()) prePass_.Run(fc);
    diag::PassTimerBegin(diag::kState);
    if (statePass_.IsEnabled()) statePass_.Run(fc);

    // ---- main: into the debris source target while the debris runs (its
    // render draw scales and writes the picture), else into the render-scale
    // target when the output is scaled and the blit is ready, else straight
    // into the host framebuffer.
    diag::PassTimerBegin(diag::kMain);
    const ffglex::RenderTarget* debrisSource = debris_.Destination(fc);
    const ffglex::RenderTarget* scaled =
        !debrisSource && fc.renderScale < 0.999f ? blit_.Destination(fc) : nullptr;
    if (const ffglex::RenderTarget* offscreen = debrisSource ? debrisSource : scaled) {
        ffglex::ScopedFBOBinding bind(offscreen->Framebuffer(), fc.host.drawFbo, fc.host.readFbo);
        ffglex::ScopedViewport viewport(0, 0, fc.renderWidth, fc.renderHeight, hostViewport);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawMainPass(fc, fc.renderWidth, fc.renderHeight);
    } else {
        DrawMainPass(fc, 0, 0);
    }

    // ---- blit: scale the render-size picture up to the host viewport
    diag::PassTimerBegin(diag::kBlit);
    if (scaled) blit_.Run(fc);

    // ---- debris: steps the pieces and writes the picture into the host framebuffer
    diag::PassTimerBegin(diag::kDebris);
    if (debrisSource) debris_.Run(fc);

    // The host's contract wants unit 0 selected when the call returns.
    glActiveTexture(GL_TEXTURE0);
    diag::PassTimerEndFrame();
    perf_.FrameEnd(hostViewport[2], hostViewport[3], fc.renderScale);
    return ffgl::kSuccess;
}

void FXBase::DrawMainPass(const FrameContext& frame, int width, int height) {
    MainPass::Scope scope(mainPass_, shader_, frame, barPhase_, width, height);
    if (brandFlag_) SetBrandUniforms(shader_.Name());
    BeforeMainDraw();
    quad_.Draw();
    AfterMainDraw();
    if (brandFlag_) AfterBrandDraw();
}

}  // namespace fx
