/*
 * Configures an effect and manages the life of its passes. The effect's constructor switches on
 * memory features and declares switch parameters, then calls Setup, which completes the parameter
 * list, caches pointers into it and assembles the shader texts from feature flags settled along
 * the way. Init then compiles the enabled pass families in a fixed order, and Clean releases what
 * they hold. Setup reads the enabled state and the declared switches once, so a change made after
 * it does not reach the texts.
 */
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

    // Motion_Sens stands for the whole motion group: an effect that already added it gets none of
    // these four, and the framework's motion field stays off.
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
    if (genericInertia_) physicsField_.EnableInertiaField();
    if (motionFeature_) motionField_.Enable();
    debris_.SetFeatures(motionFeature_, autoMaterial_);

    if (studioSwitch) AddParam(ParamRange::Create("Studio_3D", 0.0f, 0.0f, 1.0f));

    // Kind 0 starts as Person with Alpha, 1 as Person with Luma Key, 2 as Full Frame with Alpha.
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
    // The option order must match the cases in RenderScaleFor, where index 2 means 0.75.
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

    // Covers the effect's own parameters too; Edge_Smooth is shown as Edge Smooth while the
    // lookups below keep the underscore name.
    for (uint32_t i = 0; i < GetNumParams(); ++i) {
        ffglqs::Param* p = GetParam(i);
        std::string display = p->GetName();
        std::replace(display.begin(), display.end(), '_', ' ');
        p->SetDisplayName(display);
    }

    // Looked up only now that the list is complete; a parameter Setup does not add, such as Delay,
    // stays null unless the effect brought it.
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
    params_.studio = FindParam("Studio_3D");

    const MainTextSwitches switches{genericInertia_, studioSwitch, motionRevealFeature_, brandFlag_};
    SetFragmentShader(AssembleMainText(effectText, switches));
    for (int i = 0; i < switchParameterCount_; ++i)
        switchParameters_[static_cast<size_t>(i)].param = FindParam(switchParameters_[static_cast<size_t>(i)].name);
    // Variants start from the same text and switches as the full program, with the switch
    // parameters resolved to pointers just above.
    variants_.Configure(effectText, switches, switchParameters_.data(), switchParameterCount_);
    if (prePass_.IsEnabled()) prePass_.SetText(AssemblePreText(effectText));
    if (statePass_.IsEnabled()) statePass_.SetText(AssembleStateText(effectText));
}

void FXBase::EnableHistory(int count, float scale, float interval) { echoes_.Enable(count, scale, interval); }

void FXBase::EnablePre(float scale, int maxArea, int fixedWidth, int fixedHeight) {
    prePass_.Enable(scale, maxArea, MemorySize{fixedWidth, fixedHeight});
}

void FXBase::EnableState(float scale, int iterations) { statePass_.Enable(scale, iterations); }

void FXBase::DeclareSwitchParameter(const std::string& name, float offAtOrBelow) {
    // A declaration past the limit is ignored, so that parameter gets no specialised program.
    if (switchParameterCount_ >= MainVariants::kMaxSwitchParameters) return;
    MainVariants::SwitchParameter& s = switchParameters_[static_cast<size_t>(switchParameterCount_++)];
    s.name = name;
    s.offAtOrBelow = offAtOrBelow;
}

FFResult FXBase::Init() {
    mainPass_.Resolve(shader_.Name());
    // A family can appear several times with different steps; disabled ones are skipped, so their
    // programs cannot fail Init.
    for (const CompileStep& s : compileOrder_)
        if (s.family->IsEnabled() && !s.family->Compile(*this, s.step)) return ffgl::kFail;
    return ffgl::kSuccess;
}

void FXBase::Clean() {
    for (PassFamily* family : fieldFamilies_) family->Release();
    for (PassFamily* family : memoryFamilies_) family->Release();
    for (PassFamily* family : outputFamilies_) family->Release();
    variants_.Release();
    perf_.Release();
    recordedGrid_ = FieldGrid{};
}

float FXBase::RenderScale(int viewportWidth, int viewportHeight) const {
    // The option is read as a float, so it is rounded: truncating 1.9999 would pick 1 instead of
    // 2. Without the parameter, 0 selects the automatic scale.
    const int option = params_.renderScale ? static_cast<int>(std::lroundf(params_.renderScale->GetValue())) : 0;
    return RenderScaleFor(option, viewportWidth, viewportHeight);
}

}  // namespace fx
