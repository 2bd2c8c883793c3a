/*
 * Carries an effect from its description to compiled passes and back. Setup adds the framework's
 * controls behind the effect's own, decides the features, wires the pass families and assembles
 * the shader texts; InitGL refuses to start if Setup found problems, Init compiles the enabled
 * families and Clean releases them. All of them work on the state held in m_. EnablePre,
 * EnableState and the switch parameter declarations must come before Setup, which reads what they
 * stored.
 */
#include "framework/fx_passes.h"

#include "framework/frame_rules.h"
#include "framework/shader_assembly.h"
#include "platform/log.h"
#include "platform/params.h"

#include <algorithm>
#include <cmath>

namespace fx {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

FXBase::FXBase() : m_(std::make_unique<Passes>()) {
    SetMinInputs(1);
    SetMaxInputs(1);
}

// Destroying m_ needs the complete Passes type, so the destructor is defined here, where
// fx_passes.h is included.
FXBase::~FXBase() = default;

namespace {

// A stated kOn or kOff wins; `decided` counts only for kDecide.
bool Decide(Switch s, bool decided) { return s == Switch::kDecide ? decided : s == Switch::kOn; }

// Said once per process: every instance (and the host's prototype) runs Setup.
void SayOnce(bool& said, const std::string& text) {
    if (said) return;
    said = true;
    ffglex::LogError("effect:", text.c_str());
}

}  // namespace

FFResult FXBase::InitGL(const ffgl::ViewportStruct& viewport) {
    // Setup returns nothing, so its problems are kept until this point, where the host can be
    // told. The check precedes the base class's InitGL, so a refused effect never reaches it.
    if (!setupProblems_.empty()) {
        for (const std::string& problem : setupProblems_) ffglex::LogError("effect refused:", problem.c_str());
        return ffgl::kFail;
    }
    return ffglqs::Effect::InitGL(viewport);
}

void FXBase::Setup(const EffectDescription& d) {
    m_->autoMaterial_ = static_cast<int>(d.autoMaterial);
    const std::string& effectText = d.text;
    const bool studioSwitch = d.studio3D;

    std::vector<std::string> ownNames;
    // Taken before the first AddParam below, so the text is checked against the effect's own
    // parameters and not the framework's.
    for (uint32_t i = 0; i < GetNumParams(); ++i) ownNames.push_back(GetParam(i)->GetName());
    setupProblems_ = EffectTextProblems(effectText, ownNames);
    for (const std::string& problem : setupProblems_) ffglex::LogError("effect:", problem.c_str());

    // Must be asked before the motion controls are added: afterwards the framework's own
    // `Motion_Sens` would be found as well.
    const bool ownMotionSens = FindParam("Motion_Sens") != nullptr;
    // Setup still runs to its end after this conflict; the recorded problem makes InitGL fail
    // later.
    if (d.motion == Switch::kOn && ownMotionSens) {
        setupProblems_.push_back("motion is stated on, but the effect has a `Motion_Sens` of its own");
        ffglex::LogError("effect:", setupProblems_.back().c_str());
    }
    if (Decide(d.motion, !ownMotionSens)) {
        AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ParamRange::Create("Motion", 1.0f, 0.0f, 1.0f));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, 0.0f, 1.0f));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, 0.0f, 0.99f));
        m_->motionFeature_ = true;
        m_->motionRevealFeature_ = true;
    } else {
        m_->motionRevealFeature_ = false;
    }

    m_->genericInertia_ = Decide(d.genericInertia, UsesGenericInertia(effectText));
    if (d.genericInertia == Switch::kDecide) {
        // Static, so it is shared by all instances; a line number of 0 means no comment decided
        // the matter.
        static bool said = false;
        if (const int line = InertiaDecidedByComment(effectText))
            SayOnce(said, "effect line " + std::to_string(line) + ": generic inertia is off because this comment "
                          "names `inertia` or `bodyVel` (the `Inertia` control then does nothing); state "
                          "genericInertia in the effect's description");
    }
    if (m_->genericInertia_) m_->physicsField_.EnableInertiaField();
    if (m_->motionFeature_) {
        // The two families depend on each other: the motion field is given the mask's blur target,
        // and the mask field is told to draw motion along with its blurs. Enable both sides or
        // neither.
        m_->motionField_.Enable(&m_->maskField_.BlurTarget());
        m_->maskField_.DrawMotionWithBlurs(&m_->motionField_);
    }
    m_->debris_.SetFeatures(m_->motionFeature_, m_->autoMaterial_);

    if (studioSwitch) {
        AddParam(ParamRange::Create("Studio_3D", 0.0f, 0.0f, 1.0f));
        m_->physicsField_.EnableStudioField();
    }

    // These set first values only. kPersonLuma starts with Scope 1 and Mask_Source 1, kPersonAlpha
    // with 1 and 0, kFullFrame with 0 and 0.
    const bool personScope = d.scope != DefaultScope::kFullFrame;
    const bool lumaSource = d.scope == DefaultScope::kPersonLuma;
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
    // The order of the options is the index RenderScaleFor switches on: 1, 2 and 3 are the fixed
    // scales and 0 falls through to the automatic one. Reordering them changes the scale drawn.
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

    // Covers the effect's parameters too, so it runs after the last AddParam. Only the display
    // name changes (`Luma_Key` shows as "Luma Key"); the lookups below go on using the underscored
    // names.
    for (uint32_t i = 0; i < GetNumParams(); ++i) {
        ffglqs::Param* p = GetParam(i);
        std::string display = p->GetName();
        std::replace(display.begin(), display.end(), '_', ' ');
        p->SetDisplayName(display);
    }

    m_->params_.maskSource = FindParam("Mask_Source");
    m_->params_.scope = FindParam("Scope");
    m_->params_.lumaKey = FindParam("Luma_Key");
    m_->params_.renderScale = FindParam("Render_Scale");
    m_->params_.edgeSmooth = FindParam("Edge_Smooth");
    m_->params_.motionMode = FindParam("Motion_Mode");
    m_->params_.motion = FindParam("Motion");
    // When the effect's own `Motion_Sens` turned the feature off, this finds that parameter, so a
    // pointer here does not prove that motion is on; motionFeature_ does.
    m_->params_.motionSens = FindParam("Motion_Sens");
    m_->params_.motionDecay = FindParam("Motion_Decay");
    m_->params_.inertia = FindParam("Inertia");
    // For kDecide the lookup itself is the decision: null without a `Delay` parameter. kOff gives
    // null even when there is one.
    m_->params_.delay = Decide(d.echoIntervalFromDelay, true) ? FindParam("Delay") : nullptr;
    if (d.echoIntervalFromDelay == Switch::kOn && !m_->params_.delay) {
        setupProblems_.push_back("echoes are stated to follow `Delay`, but the effect has no `Delay` parameter");
        ffglex::LogError("effect:", setupProblems_.back().c_str());
    }
    m_->params_.debris = FindParam("Debris");
    m_->params_.material = FindParam("Material");
    m_->params_.collide = FindParam("Collide");
    m_->params_.ground = FindParam("Ground");
    m_->params_.studio = FindParam("Studio_3D");

    // Built only once every feature is decided, and handed to both the main text and its variants
    // so that they agree.
    const MainTextSwitches switches{m_->genericInertia_, studioSwitch, m_->motionRevealFeature_, brandFlag_};
    SetFragmentShader(AssembleMainText(effectText, switches));
    // Switch parameters were declared by name alone; their pointers can be found only now that the
    // list is complete.
    for (int i = 0; i < m_->switchParameterCount_; ++i)
        m_->switchParameters_[static_cast<size_t>(i)].param = FindParam(m_->switchParameters_[static_cast<size_t>(i)].name);
    m_->variants_.Configure(effectText, switches, m_->switchParameters_.data(), m_->switchParameterCount_);
    // The pre-pass and state texts are assembled only for passes already enabled, so enabling one
    // after Setup would leave it without a text.
    if (m_->prePass_.IsEnabled()) m_->prePass_.SetText(AssemblePreText(effectText));
    if (m_->statePass_.IsEnabled()) m_->statePass_.SetText(AssembleStateText(effectText));
}

void FXBase::EnableHistory(int count, float scale, float interval) { m_->echoes_.Enable(count, scale, interval); }

// The fixed size replaces scale and area only when both its sides are above 0; PreSize decides
// that.
void FXBase::EnablePre(float scale, int maxArea, int fixedWidth, int fixedHeight) {
    m_->prePass_.Enable(scale, maxArea, MemorySize{fixedWidth, fixedHeight});
}

void FXBase::EnableState(float scale, int iterations) { m_->statePass_.Enable(scale, iterations); }

void FXBase::DeclareSwitchParameter(const std::string& name, float offAtOrBelow) {
    AddSwitchParameter(name, offAtOrBelow, false);
}

void FXBase::DeclareFullParameter(const std::string& name, float fullAtOrAbove) {
    AddSwitchParameter(name, fullAtOrAbove, true);
}

void FXBase::AddSwitchParameter(const std::string& name, float threshold, bool full) {
    // Declarations beyond the limit are dropped without a message. `param` stays unset here until
    // Setup resolves it.
    if (m_->switchParameterCount_ >= MainVariants::kMaxSwitchParameters) return;
    MainVariants::SwitchParameter& s = m_->switchParameters_[static_cast<size_t>(m_->switchParameterCount_++)];
    s.name = name;
    s.threshold = threshold;
    s.full = full;
}

void FXBase::DeclareFrameSwitch(const std::string& define) {
    // Tested before the variants are asked, so no switch is declared there whose index could not
    // be kept.
    if (m_->frameSwitchCount_ >= static_cast<int>(m_->frameSwitches_.size())) return;
    const int index = m_->variants_.DeclareFrameSwitch(define);
    // A negative index means the variants took no switch; it uses up no slot.
    if (index >= 0) m_->frameSwitches_[static_cast<size_t>(m_->frameSwitchCount_++)] = index;
}

void FXBase::DeclareFrameRegion(const std::string& insideDefine, const std::string& outsideDefine) {
    // One region per effect: once the inside switch has an index, further calls change nothing.
    if (m_->regionInside_ >= 0) return;
    m_->regionInside_ = m_->variants_.DeclareFrameSwitch(insideDefine);
    m_->regionOutside_ = m_->variants_.DeclareFrameSwitch(outsideDefine);
}

FFResult FXBase::Init() {
    // Needs the main program's name, so that program has to exist before Init runs.
    m_->mainPass_.Resolve(program_.Name());
    // Follows compileOrder_, where a family is paired with a step number passed on to its Compile.
    // Disabled families are skipped, and the first failure ends the loop with later entries
    // uncompiled.
    for (const Passes::CompileStep& s : m_->compileOrder_)
        if (s.family->IsEnabled() && !s.family->Compile(*this, s.step)) return ffgl::kFail;
    return ffgl::kSuccess;
}

void FXBase::Clean() {
    for (PassFamily* family : m_->fieldFamilies_) family->Release();
    for (PassFamily* family : m_->memoryFamilies_) family->Release();
    for (PassFamily* family : m_->outputFamilies_) family->Release();
    m_->variants_.Release();
    m_->perf_.Release();
    // Back to 0 x 0, so no grid size is remembered past the release of the targets.
    m_->recordedGrid_ = FieldGrid{};
}

std::vector<std::pair<std::string, std::string>> FXBase::AssembledTexts() const {
    std::vector<std::pair<std::string, std::string>> texts;
    texts.emplace_back("main", EffectFragmentText(GetFragmentShader()));
    // Key 0 is the main text added above. Each frame switch has its own bit in the key, so with
    // inside at bit 4 and outside at bit 8, key 12 would be left out and keys 4 and 8 kept.
    for (uint32_t key = 1; key < m_->variants_.KeyCount(); ++key) {
        // No pixel lies both inside the region and outside it.
        if (m_->regionInside_ >= 0 && (key & m_->variants_.FrameSwitchBit(m_->regionInside_)) &&
            (key & m_->variants_.FrameSwitchBit(m_->regionOutside_)))
            continue;
        texts.emplace_back("main-variant-" + std::to_string(key), m_->variants_.VariantText(key, *this));
    }
    if (m_->prePass_.IsEnabled()) texts.emplace_back("pre", EffectFragmentText(m_->prePass_.Text()));
    if (m_->statePass_.IsEnabled()) texts.emplace_back("state", EffectFragmentText(m_->statePass_.Text()));
    return texts;
}

float FXBase::RenderScale(int viewportWidth, int viewportHeight) const {
    // Option values are floats: rounding takes 1.9999 to index 2, where a plain cast would give 1.
    // Without the parameter, 0 selects the automatic scale.
    const int option = m_->params_.renderScale ? static_cast<int>(std::lroundf(m_->params_.renderScale->GetValue())) : 0;
    return RenderScaleFor(option, viewportWidth, viewportHeight);
}

}  // namespace fx
