#include "framework/fx_base.h"

#include "framework/frame_rules.h"
#include "framework/shader_assembly.h"
#include "platform/params.h"

#include <algorithm>
#include <cmath>

namespace fx {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

FXBase::~FXBase() = default;

void FXBase::Setup(const std::string& fragmentText, bool studioSwitch, int autoMaterial, int defaultScopeKind) {
    autoMaterial_ = std::clamp(autoMaterial, 0, 9);
    const std::string effectText = fragmentText;

    if (!FindParam("Motion_Sens")) {
        AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ParamRange::Create("Motion", 1.0f, 0.0f, 1.0f));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, 0.0f, 1.0f));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, 0.0f, 0.99f));
        motionFeature_ = true;
        motionRevealFeature_ = true;
    } else {
        motionRevealFeature_ = false;
    }

    genericInertia_ = UsesGenericInertia(effectText);

    if (studioSwitch) AddParam(ParamRange::Create("Studio_3D", 0.0f, 0.0f, 1.0f));

    const bool personScope = defaultScopeKind != 2;
    const bool lumaSource = defaultScopeKind == 1;
    AddParam(ParamRange::Create("Debris", 0.35f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Collide", 1.0f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Ground", 1.0f, 0.0f, 1.0f));
    AddParam(ParamOption::Create("Material",
                                 {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
                                  "Light", "Sparks", "Sand Dust", "Digital"},
                                 0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Inertia", 1.0f, 0.0f, 2.0f));
    AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, personScope ? 1 : 0));
    AddParam(ParamOption::Create("Mask_Source", {"Alpha (ZylAlpha)", "Luma Key"}, lumaSource ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, 0.0f, 1.0f));
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

    for (uint32_t i = 0; i < GetNumParams(); ++i) {
        ffglqs::Param* p = GetParam(i);
        std::string display = p->GetName();
        std::replace(display.begin(), display.end(), '_', ' ');
        p->SetDisplayName(display);
    }

    params_.maskSource = FindParam("Mask_Source");
    params_.scope = FindParam("Scope");
    params_.lumaKey = FindParam("Luma_Key");
    params_.renderScale = FindParam("Render_Scale");
    params_.edgeSmooth = FindParam("Edge_Smooth");
    params_.motionMode = FindParam("Motion_Mode");
    params_.motion = FindParam("Motion");
    params_.motionSens = FindParam("Motion_Sens");
    params_.motionDecay = FindParam("Motion_Decay");
    params_.inertia = FindParam("Inertia");
    params_.delay = FindParam("Delay");
    params_.debris = FindParam("Debris");
    params_.material = FindParam("Material");
    params_.collide = FindParam("Collide");
    params_.ground = FindParam("Ground");

    const MainTextSwitches switches{genericInertia_, studioSwitch, motionRevealFeature_, brandFlag_};
    SetFragmentShader(AssembleMainText(effectText, switches));
}

FFResult FXBase::Init() {
    ResolveMainProgram();
    // The internal programs in their fixed order; the first failure fails Init.
    const bool compiled = CompileMaskProgram() && CompileBlurProgram() &&
                          (!motionFeature_ || CompileMotionProgram()) &&
                          // state, pre-pass and echo copy programs come here
                          CompilePhysicsProgram() && CompileStabiliserProgram() && CompileSmoothingProgram() &&
                          (!genericInertia_ || CompileInertiaProgram());
    return compiled ? ffgl::kSuccess : ffgl::kFail;
}

void FXBase::ResolveMainProgram() {
    ffglex::Shader& main = shader_;
    const GLuint program = main.GetGLID();
    // Sampler units never change; set them once on the (possibly shared) program.
    const struct {
        const char* name;
        GLint unit;
    } samplers[] = {{"inputTexture", 0}, {"maskField", 1},  {"motionField", 3},   {"preTex", 4},
                    {"physField", 5},    {"revealField", 6}, {"stateTex", 8},      {"echoTex0", 9},
                    {"echoTex1", 10},    {"echoTex2", 11},   {"echoTex3", 12},     {"inertiaField", 15}};
    for (const auto& s : samplers) {
        const GLint location = main.Location(s.name);
        if (location >= 0) glProgramUniform1i(program, location, s.unit);
    }
    mainLoc_.maxUV = main.Location("maxUV");
    mainLoc_.fieldTexel = main.Location("fieldTexel");
    mainLoc_.resolution = main.Location("resolution");
    mainLoc_.beatClock = main.Location("beatClock");
    mainLoc_.fxInertiaPre = main.Location("fxInertiaPre");
}

void FXBase::Clean() {
    blitProgram_.Release();
    CleanFieldPasses();
    perf_.Release();
    ReleaseFieldTargets();
    stabilisedInput_.Release();
    revealHistory_.Release();
    ReleaseSharedTarget(SharedSlot::RenderScale);
    debris_.Release(sharedSlots_[static_cast<int>(SharedSlot::DebrisSource)]);

    fieldGridWidth_ = fieldGridHeight_ = 0;
    renderScaleWidth_ = renderScaleHeight_ = 0;
    stabiliserRunning_ = false;
    revealRunning_ = false;
    revealProgramFailed_ = false;
    blitProgramFailed_ = false;
}

void FXBase::ReleaseFieldTargets() {
    fieldTarget_.Release();
    blurTarget_.Release();
    inertiaField_.Release();
    maskField_.Release();
    motionField_.Release();
    physField_.Release();
    springField_.Release();
}

bool FXBase::AcquireSharedTarget(SharedSlot slot, int width, int height) {
    return sharedSlots_[static_cast<int>(slot)].Acquire(width, height);
}

void FXBase::ReleaseSharedTarget(SharedSlot slot) { sharedSlots_[static_cast<int>(slot)].Release(); }

float FXBase::RenderScale(int viewportWidth, int viewportHeight) const {
    const int option = params_.renderScale ? static_cast<int>(std::lroundf(params_.renderScale->GetValue())) : 0;
    return RenderScaleFor(option, viewportWidth, viewportHeight);
}

}  // namespace fx
