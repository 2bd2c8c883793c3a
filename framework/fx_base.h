// FXBase: the effect framework. An effect adds its own parameters, sets its
// feature switches and calls Setup with its GLSL text; FXBase adds the
// framework parameters, assembles the shader texts and runs the frame's pass
// families around the effect's main pass.
#pragma once

#include "framework/effect_description.h"
#include "framework/frame_region.h"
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
    // overrides them yet, but effects built on the framework may. The main
    // draw's hooks (SetBrandUniforms to AfterBrandDraw) run once per program
    // the frame draws with: once, or for each side of a frame region.
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void AfterFieldPasses() {}
    virtual void SetBrandUniforms(GLuint /*program*/) {}
    virtual void AfterBrandDraw() {}
    // Whether the effect's frame switch `index` (see DeclareFrameSwitch) holds
    // for this frame's main pass of width x height pixels, its `resolution`.
    // Asked every frame: read parameters found once, never by name.
    virtual bool FrameSwitchHolds(int /*index*/, int /*width*/, int /*height*/) const { return false; }
    // This frame's region (see DeclareFrameRegion) for a main pass whose
    // `resolution` is width x height: where the text's uv lies inside
    // `region` it takes the inside way, elsewhere the outside way (an empty
    // or inverted rectangle: everywhere). False: no region this frame, the
    // general text draws it whole. Asked every frame, as FrameSwitchHolds.
    virtual bool FrameRegion(int /*width*/, int /*height*/, PictureRect& /*region*/) const { return false; }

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
    // A parameter whose value at or above `fullAtOrAbove` (its maximum,
    // usually) leaves the picture as that value does: frames with it there
    // draw with a main program compiled with it as that constant, in which
    // the compiler drops what the value leaves out (a mix by it at 1 reads
    // nothing of its other side). Shares the two places of the switch
    // parameters; before Setup.
    void DeclareFullParameter(const std::string& name, float fullAtOrAbove);
    // A define the effect's text tests (#ifdef NAME) for a shorter way to the
    // picture its general form draws, valid in frames for which
    // FrameSwitchHolds says so: those frames draw with a main program compiled
    // with NAME defined; the others, and every frame without specialised
    // programs, with the general form. On a driver that runs both sides of a
    // branch this is how a uniform condition costs nothing. At most two;
    // before Setup.
    void DeclareFrameSwitch(const std::string& define);
    // A rectangle of the picture, given each frame by FrameRegion, inside
    // which the text takes one way for every pixel (#ifdef `insideDefine`) and
    // outside which another (#ifdef `outsideDefine`), as a box with a border
    // does. The main pass draws the pixels inside it with the first define,
    // those outside with the second, and the band along its edge, as wide as
    // the framework's displacement can move the text's uv and two pixels
    // more, with the general text: a branch by position, which a driver that
    // runs both sides of a branch pays on every pixel, costs nothing. Each
    // piece's picture is the general text's. At most one; before Setup.
    void DeclareFrameRegion(const std::string& insideDefine, const std::string& outsideDefine);

    // The main program drawing this frame (the full one or a specialised
    // variant), for hooks that set uniforms of their own: in use from
    // SetBrandUniforms to AfterBrandDraw.
    GLuint MainProgramInUse() const { return mainProgramInUse_; }

private:
    struct Passes;

    void ReleaseFieldTargets();
    void AddSwitchParameter(const std::string& name, float threshold, bool full);
    // The frame's inputs, fixed before the first pass; false when the frame cannot run.
    bool ReadFrameInputs(const ffgl::ProcessOpenGLStruct& frame, FrameInputs& in);
    void ReadParameters(FrameInputs& in) const;
    void RunMainAndOutput(FrameContext& fc);
    void RunFamilies(PassFamily* const* families, size_t count, FrameContext& frame);
    void DrawMainPass(const FrameContext& frame, int width, int height);
    // The main pass over `rects` (all when null) of its picture, with the
    // program for this frame and `holding` frame switches (their variant bits).
    void DrawMainPieces(const FrameContext& frame, uint32_t holding, int width, int height, const PixelRect* rects,
                        size_t count, int originX, int originY);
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
