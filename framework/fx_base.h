// FXBase: the effect framework. An effect adds its own parameters, sets its
// feature switches and calls Setup with its GLSL text; FXBase adds the
// framework parameters, assembles the shader texts and runs the frame's passes
// around the effect's main pass.
#pragma once

#include "debris/debris_passes.h"
#include "diagnostics/perf_log.h"
#include "framework/ping_pong.h"
#include "framework/shared_target_pool.h"
#include "platform/plugin_base.h"
#include "platform/render_target.h"
#include "platform/shader.h"

#include <string>

namespace fx {

using ffgl::FFResult;

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    FFResult Init() override;
    FFResult Render(const ffgl::ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Extension points around the passes; empty here.
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void AfterFieldPasses() {}
    virtual void SetBrandUniforms(GLuint /*program*/) {}
    virtual void AfterBrandDraw() {}

    enum class SharedSlot { RenderScale = 0, DebrisSource = 1 };
    bool AcquireSharedTarget(SharedSlot slot, int width, int height);
    void ReleaseSharedTarget(SharedSlot slot);

    bool EnsureFieldTargets(int width, int height);

    // The debris: whether it can run this frame at the render size, and its
    // step after the main pass drew into the debris source target.
    bool PrepareDebris(int width, int height);
    void RenderDebris(const GLint hostViewport[4]);
    float RenderScale(int viewportWidth, int viewportHeight) const;

protected:
    // Called once, last in the effect's constructor.
    void Setup(const std::string& fragmentText, bool studioSwitch, int autoMaterial, int defaultScopeKind);

    bool brandFlag_ = false;

private:
    // Framework parameters, found by name once the list is final (it never
    // changes afterwards); null when the effect's list lacks one.
    struct ParamRefs {
        const ffglqs::Param *maskSource = nullptr, *scope = nullptr, *lumaKey = nullptr, *renderScale = nullptr,
                            *edgeSmooth = nullptr, *motionMode = nullptr, *motion = nullptr,
                            *motionSens = nullptr, *motionDecay = nullptr, *inertia = nullptr,
                            *delay = nullptr, *debris = nullptr, *material = nullptr,
                            *collide = nullptr, *ground = nullptr;
    };
    static float Read(const ffglqs::Param* p, float fallback) { return p ? p->GetValue() : fallback; }

    // Uniform locations of the main program, resolved in Init.
    struct MainLocations {
        GLint maxUV = -1, fieldTexel = -1, resolution = -1, beatClock = -1, fxInertiaPre = -1;
    };

    // What one frame decided up front; lives on the stack of Render.
    struct FrameContext {
        GLint hostViewport[4];
        float renderScale;
        int renderWidth, renderHeight;
        int maskMode;        // 0 alpha, 1 luma key, 2 full frame
        float lumaKey;
        float edgeSmooth;
        float amin;          // 1 - smoothing base, from the previous frame's step
        bool motionReveal;
        bool personScope;
        GLuint hostTexture;
        uint32_t hostTextureWidth, hostTextureHeight;  // hardware size
    };

    // Field and stabiliser passes (each leaves the viewport to the caller).
    void RunStabiliserAndReveal(FrameContext& frame);
    void RunMaskField(const FrameContext& frame);
    void RunMotionField(const FrameContext& frame);
    void RunPhysics(const FrameContext& frame, float inertia);
    void RunInertiaLowPass(const FrameContext& frame);

    void ResolveMainProgram();
    void ReleaseFieldTargets();
    bool PrepareBlit();
    void DrawMainPass(bool offscreen, int width, int height);
    void DrawBlit(const GLint hostViewport[4]);

    // Feature switches, fixed at construction.
    bool motionFeature_ = false;
    bool motionRevealFeature_ = false;
    bool genericInertia_ = false;
    int autoMaterial_ = 0;

    ParamRefs params_;
    MainLocations mainLoc_;

    // Frame inputs of the current frame.
    GLuint currentInput_ = 0;
    float maxUV_[2] = {1.0f, 1.0f};
    bool bigOutput_ = false;
    GLuint hostDrawFbo_ = 0, hostReadFbo_ = 0;

    // Frame-to-frame state.
    float dt_ = 1.0f / 60.0f;
    double previousPhysicsTime_ = -1.0;
    float barWraps_ = 0.0f;
    float previousBarPhase_ = 0.0f;
    bool stabiliserRunning_ = false;
    bool revealRunning_ = false;
    int fieldGridWidth_ = 0, fieldGridHeight_ = 0;
    int renderScaleWidth_ = 0, renderScaleHeight_ = 0;
    WarmUp stabWarm_, revealWarm_, fieldSmoothWarm_, motionWarm_, physicsWarm_;
    bool revealProgramFailed_ = false;
    bool blitProgramFailed_ = false;

    // Field grid targets.
    ffglex::RenderTarget fieldTarget_, blurTarget_, inertiaField_;
    PingPong maskField_, motionField_, physField_, springField_;
    PingPong stabilisedInput_, revealHistory_;

    // Pooled targets.
    SharedTargetSlot sharedSlots_[2];

    // Programs compiled on first use.
    ffglex::Shader blitProgram_;

    // ---------------------------------------------------------------- field passes
    // Mask field, input stabiliser, motion field and reveal, physics and inertia
    // low-pass: their programs with the uniform locations resolved once after
    // compiling (the frame path never looks a name up), and the stabiliser size.
    bool CompileMaskProgram();
    bool CompileBlurProgram();
    bool CompileMotionProgram();
    bool CompilePhysicsProgram();
    bool CompileStabiliserProgram();
    bool CompileSmoothingProgram();
    bool CompileInertiaProgram();
    bool PrepareRevealProgram();
    // Releases every field program, the reveal's included; records a 0 x 0 stabiliser.
    void CleanFieldPasses();
    bool EnsureStabiliserTargets(int width, int height);
    bool EnsureRevealTargets();
    void RunRevealHistory(const FrameContext& frame);

    struct MaskLocations {
        GLint maxUV = -1, fieldTexel = -1, maskMode = -1, lumaKey = -1;
    };
    struct BlurLocations {
        GLint dir = -1, passIndex = -1;
    };
    struct BlendLocations {  // field smoothing and stabiliser
        GLint amin = -1, warm = -1;
    };
    struct MotionLocations {
        GLint maxUV = -1, fieldTexel = -1, sens = -1, decay = -1, warm = -1;
    };
    struct RevealLocations {
        GLint texel = -1, thr = -1, decay = -1, warm = -1;
    };
    struct PhysicsLocations {
        GLint fieldTexel = -1, dt = -1, warm = -1, inertia = -1, stage = -1;
    };
    struct InertiaLocations {
        GLint aspYX = -1;
    };

    ffglex::Shader maskProgram_, blurProgram_, smoothingProgram_, stabiliserProgram_, motionProgram_,
        revealProgram_, physicsProgram_, inertiaProgram_;
    MaskLocations maskLoc_;
    BlurLocations blurLoc_;
    BlendLocations smoothingLoc_, stabiliserLoc_;
    MotionLocations motionLoc_;
    RevealLocations revealLoc_;
    PhysicsLocations physicsLoc_;
    InertiaLocations inertiaLoc_;
    int stabiliserWidth_ = 0, stabiliserHeight_ = 0;
    // ---------------------------------------------------------------- end field passes

    DebrisPasses debris_;

    diag::PerfLog perf_;
};

}  // namespace fx
