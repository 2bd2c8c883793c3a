// One host frame: the frame's inputs, fixed before the first pass, then the
// families in frame order, each under its timing stage, and the main pass.
#include "framework/fx_passes.h"

#include "diagnostics/pass_timer.h"
#include "framework/frame_region.h"
#include "framework/frame_rules.h"

#include <algorithm>
#include <cmath>

namespace fx {

bool FXBase::EnsureFieldTargets(const FrameInputs& frame) {
    if (m_->recordedGrid_.width == frame.grid.width && m_->recordedGrid_.height == frame.grid.height &&
        m_->maskField_.HasGridTargets())
        return true;

    // All or none: a grid the families do not all hold is made again from nothing.
    ReleaseFieldTargets();
    m_->recordedGrid_ = FieldGrid{};
    for (PassFamily* family : m_->fieldFamilies_)
        if (family->IsEnabled() && !family->ResizeGrid(frame.grid)) return false;
    m_->stepClock_.Restart();

    m_->recordedGrid_ = frame.grid;
    return true;
}

void FXBase::ReleaseFieldTargets() {
    for (PassFamily* family : m_->fieldFamilies_) family->ReleaseGridTargets();
}

void FXBase::ReadParameters(FrameInputs& in) const {
    const FrameworkParams& p = m_->params_;
    in.maskMode = static_cast<int>(std::lroundf(p.Read(p.maskSource, 0.0f)));
    if (p.scope && p.scope->GetValue() < 0.5f) in.maskMode = 2;
    in.lumaKey = p.Read(p.lumaKey, 0.12f);
    in.edgeSmooth = p.Read(p.edgeSmooth, 0.8f);
    const double smoothingBase =
        std::pow(0.9 * static_cast<double>(in.edgeSmooth), static_cast<double>(in.previousDt) * 60.0);
    in.amin = static_cast<float>(1.0 - smoothingBase);
    in.motionReveal = m_->motionRevealFeature_ && p.Read(p.motionMode, 0.0f) > 0.5f && p.Read(p.motion, 1.0f) > 0.001f;
    in.personScope = p.scope ? p.scope->GetValue() >= 0.5f : true;
    in.inertia = p.Read(p.inertia, 1.0f);
    in.studio = p.Read(p.studio, 0.0f);
    in.motionSens = p.Read(p.motionSens, 0.5f);
    in.motionDecay = p.Read(p.motionDecay, 0.9f);
    in.revealSens = p.Read(p.motionSens, 0.6f);
    in.revealDecay = p.Read(p.motionDecay, 0.92f);
    in.delay = p.delay ? p.delay->GetValue() : -1.0f;
    in.material = static_cast<int>(std::lroundf(p.Read(p.material, 0.0f)));
    in.debris = p.Read(p.debris, 0.0f);
    in.collide = p.Read(p.collide, 1.0f);
    in.ground = p.Read(p.ground, 1.0f);
}

bool FXBase::ReadFrameInputs(const ffgl::ProcessOpenGLStruct& frame, FrameInputs& in) {
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0]) return false;
    const ffgl::TextureStruct& input = *frame.inputTextures[0];
    in.quad = &quad_;
    in.plugin = this;
    in.now = hostTime_;
    in.hostTexture = input.handle;
    in.hostTextureWidth = std::max(1u, input.hardwareWidth);
    in.hostTextureHeight = std::max(1u, input.hardwareHeight);
    in.maxUV[0] = static_cast<float>(input.width) / static_cast<float>(in.hostTextureWidth);
    in.maxUV[1] = static_cast<float>(input.height) / static_cast<float>(in.hostTextureHeight);

    // The host's framebuffers and viewport as ProcessOpenGL read them; it
    // puts them back, with the default state, after this frame.
    in.host = frameHost_;

    // Field grid, from the plug-in viewport (not the GL viewport).
    in.grid.width = kFieldWidth;
    in.grid.height = FieldHeight(static_cast<int>(viewport_.width), static_cast<int>(viewport_.height));
    if (!EnsureFieldTargets(in)) return false;

    // The clock steps once, here; the sizes and parameters are read once.
    in.previousDt = m_->stepClock_.dt;
    in.dt = m_->stepClock_.Step(in.now);
    in.renderScale = RenderScale(in.host.viewport[2], in.host.viewport[3]);
    in.renderWidth = RenderSide(in.host.viewport[2], in.renderScale);
    in.renderHeight = RenderSide(in.host.viewport[3], in.renderScale);
    ReadParameters(in);
    in.beatClockBefore = m_->mainPass_.BeatClockBefore(barPhase_);
    return true;
}

FFResult FXBase::Render(const ffgl::ProcessOpenGLStruct& frame) {
    FrameInputs in;
    if (!ReadFrameInputs(frame, in)) return ffgl::kFail;
    FrameContext fc(in);
    m_->perf_.FrameBegin();

    // ---- stab, fields: the stabiliser and reveal, the mask, motion and physics fields
    RunFamilies(m_->fieldFamilies_, sizeof m_->fieldFamilies_ / sizeof m_->fieldFamilies_[0], fc);

    // The hook sees the host's framebuffers and viewport and no program.
    in.host.BindFramebuffers();
    in.host.RestoreViewport();
    glUseProgram(0);
    AfterFieldPasses();

    // ---- hist, pre, state: effect memory, for effects that asked for it
    RunFamilies(m_->memoryFamilies_, sizeof m_->memoryFamilies_ / sizeof m_->memoryFamilies_[0], fc);

    // ---- main, then blit or debris
    RunMainAndOutput(fc);

    diag::PassTimerEndFrame();
    m_->perf_.FrameEnd(in.host.viewport[2], in.host.viewport[3], in.renderScale);
    return ffgl::kSuccess;
}

// The main pass draws into the destination of the first output family that
// has one this frame (the debris source while the debris runs, the
// render-scale target when the output is scaled), which then writes the
// picture into the host's framebuffer; without one, straight into the host's
// framebuffer.
void FXBase::RunMainAndOutput(FrameContext& fc) {
    const FrameInputs& in = fc.in;
    diag::PassTimerBegin(diag::kMain);
    OutputFamily* output = nullptr;
    const ffglex::RenderTarget* destination = nullptr;
    for (OutputFamily* family : m_->outputFamilies_) {
        if (family->IsEnabled() && (destination = family->Destination(fc)) != nullptr) {
            output = family;
            break;
        }
    }
    if (destination) {
        glBindFramebuffer(GL_FRAMEBUFFER, destination->Framebuffer());
        glViewport(0, 0, in.renderWidth, in.renderHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawMainPass(fc, in.renderWidth, in.renderHeight);
    } else {
        in.host.BindFramebuffers();
        in.host.RestoreViewport();
        DrawMainPass(fc, 0, 0);
    }

    for (OutputFamily* family : m_->outputFamilies_) {
        diag::PassTimerBegin(family->Stage());
        if (family == output) family->Run(fc);
    }
}

// Each family under its stage's timer; a family the effect did not ask for
// still opens its stage, so every frame reports every stage.
void FXBase::RunFamilies(PassFamily* const* families, size_t count, FrameContext& frame) {
    int stage = -1;
    for (size_t i = 0; i < count; ++i) {
        PassFamily& family = *families[i];
        if (family.Stage() != stage) {
            stage = family.Stage();
            diag::PassTimerBegin(stage);
        }
        if (family.IsEnabled()) family.Run(frame);
    }
}

void FXBase::DrawMainPass(const FrameContext& frame, int width, int height) {
    // The frame switches see the `resolution` the program does: the render
    // target's, or (width 0) the host's viewport, as the SDK's uniforms send it.
    const FrameInputs& in = frame.in;
    const int seenWidth = width > 0 ? width : static_cast<int>(viewport_.width);
    const int seenHeight = width > 0 ? height : static_cast<int>(viewport_.height);
    uint32_t holding = 0;
    for (int i = 0; i < m_->frameSwitchCount_; ++i)
        if (FrameSwitchHolds(i, seenWidth, seenHeight)) holding |= 1u << m_->frameSwitches_[static_cast<size_t>(i)];
    m_->mainPass_.StepBarClock(barPhase_);

    // The region is cut on the pixels drawn (the GL viewport's for the host's
    // framebuffer), as far as the generic inertia can move the text's uv.
    PictureRect region;
    RegionPieces pieces;
    const int drawnWidth = width > 0 ? width : in.host.viewport[2];
    const int drawnHeight = width > 0 ? height : in.host.viewport[3];
    const float reach = m_->genericInertia_ && in.inertia > 0.0f ? kLargestShift * in.inertia * 1.001f : 0.0f;
    if (m_->regionInside_ < 0 || m_->variants_.Disabled() || !FrameRegion(seenWidth, seenHeight, region) ||
        !CutFrameRegion(region, drawnWidth, drawnHeight, reach, reach, &pieces)) {
        DrawMainPieces(frame, holding, width, height, nullptr, 0, 0, 0);
        return;
    }
    const int originX = width > 0 ? 0 : in.host.viewport[0];
    const int originY = width > 0 ? 0 : in.host.viewport[1];
    glEnable(GL_SCISSOR_TEST);
    DrawMainPieces(frame, holding | 1u << m_->regionOutside_, width, height, pieces.outside.data(),
                   pieces.outside.size(), originX, originY);
    DrawMainPieces(frame, holding, width, height, pieces.edge.data(), pieces.edge.size(), originX, originY);
    DrawMainPieces(frame, holding | 1u << m_->regionInside_, width, height, &pieces.inside, 1, originX, originY);
    glDisable(GL_SCISSOR_TEST);  // the frame's end puts the host's box back
}

void FXBase::DrawMainPieces(const FrameContext& frame, uint32_t holding, int width, int height,
                            const PixelRect* rects, size_t count, int originX, int originY) {
    bool any = rects == nullptr;
    for (size_t i = 0; i < count && !any; ++i) any = !rects[i].Empty();
    if (!any) return;

    // This setting's specialised program once it is linked; the full one
    // (which ProcessOpenGL gave the SDK's uniforms) until then.
    const MainVariants::Variant* variant = m_->variants_.Select(m_->variants_.KeyFor(frame.in, holding), *this);
    mainProgramInUse_ = variant ? variant->program.Name() : program_.Name();
    m_->mainPass_.Prepare(mainProgramInUse_, variant ? variant->uniforms : m_->mainPass_.Full(), frame, width, height);
    if (variant) SendHostUniforms(variant->host);  // Prepare made it the program in use
    if (brandFlag_) SetBrandUniforms(mainProgramInUse_);
    BeforeMainDraw();
    if (!rects) {
        quad_.Draw();
    } else {
        // The whole quad each time, cut by the scissor: every pixel is
        // interpolated as in one draw of it.
        for (size_t i = 0; i < count; ++i) {
            const PixelRect& r = rects[i];
            if (r.Empty()) continue;
            glScissor(originX + r.x0, originY + r.y0, r.x1 - r.x0, r.y1 - r.y0);
            quad_.Draw();
        }
    }
    AfterMainDraw();
    if (brandFlag_) AfterBrandDraw();
}

}  // namespace fx
