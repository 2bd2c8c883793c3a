// FXBase: the effect framework. An effect adds its own parameters, sets its
// feature switches and calls Setup with its GLSL text; FXBase adds the
// framework parameters, assembles the shader texts and runs the frame's pass
// families around the effect's main pass.
#pragma once

#include "framework/effect_description.h"
#include "platform/plugin_base.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fx {

using ffgl::FFResult;
struct FrameContext;
struct FrameInputs;
class PassFamily;

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    // Refuses, saying why, an effect whose Setup found its text or names wrong.
    FFResult InitGL(const ffgl::ViewportStruct& viewport) override;
    FFResult Init() override;
    FFResult Render(const ffgl::ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Extension points of the effect interface, empty here; no effect of ours
    // overrides them yet, but effects built on the framework may.
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void AfterFieldPasses() {}
    virtual void SetBrandUniforms(GLuint /*program*/) {}
    virtual void AfterBrandDraw() {}
    // Whether the effect's frame switch `index` (see DeclareFrameSwitch) holds
    // for this frame's main pass of width x height pixels, its `resolution`.
    // Asked every frame: read parameters found once, never by name.
    virtual bool FrameSwitchHolds(int /*index*/, int /*width*/, int /*height*/) const { return false; }

    // Every fragment text the effect's own programs compile from, named: the
    // main program, each of its variants, the pre-pass and state texts. For
    // checking them without a GL driver (tests/texts).
    std::vector<std::pair<std::string, std::string>> AssembledTexts() const;

protected:
    // Called once, last in the effect's constructor, after its own
    // parameters: adds the framework's and assembles the texts.
    void Setup(const EffectDescription& description);

    bool brandFlag_ = false;

    // Effect memory, switched on before Setup. Echoes: `count` (1..4) past
    // frames at `scale` of the viewport, one captured per `interval` seconds
    // (the effect's `Delay` parameter, at least 0.02 s, when it has one).
    void EnableHistory(int count, float scale = 0.5f, float interval = 0.1f);
    // fxPre into a smaller target; a fixed size (both sides > 0) replaces the size rule.
    void EnablePre(float scale = 0.5f, int maxArea = 1036800, int fixedWidth = 0, int fixedHeight = 0);
    // fxState into a pair kept across frames, `iterations` draws per frame.
    void EnableState(float scale = 1.0f, int iterations = 1);
    // A parameter (of the effect's own, added before) whose value at or below
    // `offAtOrBelow` leaves the picture as the constant 0 would: the text does
    // nothing else with it. Frames with it off draw with a main program
    // compiled with it as that constant. At most two; before Setup.
    void DeclareSwitchParameter(const std::string& name, float offAtOrBelow);
    // A define the effect's text tests (#ifdef NAME) for a shorter way to the
    // picture its general form draws, valid in frames for which
    // FrameSwitchHolds says so: those frames draw with a main program compiled
    // with NAME defined; the others, and every frame without specialised
    // programs, with the general form. On a driver that runs both sides of a
    // branch this is how a uniform condition costs nothing. At most two;
    // before Setup.
    void DeclareFrameSwitch(const std::string& define);

    // The main program drawing this frame (the full one or a specialised
    // variant), for hooks that set uniforms of their own: in use from
    // SetBrandUniforms to AfterBrandDraw.
    GLuint MainProgramInUse() const { return mainProgramInUse_; }

private:
    struct Passes;

    void ReleaseFieldTargets();
    // The frame's inputs, fixed before the first pass; false when the frame cannot run.
    bool ReadFrameInputs(const ffgl::ProcessOpenGLStruct& frame, FrameInputs& in);
    void ReadParameters(FrameInputs& in) const;
    void RunMainAndOutput(FrameContext& fc);
    void RunFamilies(PassFamily* const* families, size_t count, FrameContext& frame);
    void DrawMainPass(const FrameContext& frame, int width, int height);
    bool EnsureFieldTargets(const FrameInputs& frame);
    float RenderScale(int viewportWidth, int viewportHeight) const;

    // What Setup found wrong (logged there); InitGL refuses the effect then.
    std::vector<std::string> setupProblems_;
    GLuint mainProgramInUse_ = 0;
    // The families and the frame state (framework/fx_passes.h), out of this
    // header so that an effect's include stays narrow.
    std::unique_ptr<Passes> m_;
};

}  // namespace fx
