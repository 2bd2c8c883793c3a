/*
 * Gives one instance its default answer to each host call. InitGL builds the effect program from a
 * common header, the parameter uniforms and the effect's own text, and records the GL context that
 * later frames are checked against. The calls for time, beat, parameters and viewport store
 * values, which the next ProcessOpenGL sends as uniforms before it hands over to the derived class
 * through Update and Render.
 */
#include "platform/plugin_base.h"

#include "platform/gl_context_key.h"
#include "platform/shader_header.h"

#include <cmath>
#include <cstdio>

namespace ffglqs {

Plugin::Plugin() { clock_.constructionStampNs = zyl::SystemClockNs(); }

Plugin::~Plugin() = default;

Param* Plugin::FindParam(const std::string& name) const {
    for (const auto& p : params_)
        if (p->GetName() == name) return p.get();
    return nullptr;
}

std::string Plugin::ParameterDeclarations() const {
    std::string text;
    for (const auto& p : params_) {
        switch (p->GetType()) {
            case ffgl::kTypeBoolean:
            case ffgl::kTypeEvent: text += "uniform bool " + p->GetName() + ";\n"; break;
            case ffgl::kTypeText:
            case ffgl::kTypeFile: break;  // not a uniform
            // Option parameters land here too: the shader gets the selected label's index as a
            // float, so the third label arrives as 2.0.
            default: text += "uniform float " + p->GetName() + ";\n"; break;
        }
    }
    return text;
}

FFResult Plugin::InitGL(const ffgl::ViewportStruct& viewport) {
    const std::string fragment = EffectFragmentText(fragmentText_);
    // The short circuit keeps the order: Init runs only with a compiled program and a ready quad.
    // The failure path reaches Clean through DeInitGL, so Clean must cope with an Init that
    // stopped part way or never ran.
    if (!program_.Compile(fragment) || !quad_.Initialise() ||
        Init() != ffgl::kSuccess) {
        DeInitGL();
        return ffgl::kFail;
    }
    ResolveUniformLocations();
    viewport_ = viewport;
    glContext_ = ffglex::CurrentContextKey();
    return ffgl::kSuccess;
}

FFResult Plugin::DeInitGL() {
    program_.Release();
    quad_.Release();
    Clean();
    return ffgl::kSuccess;
}

void Plugin::ResolveUniformLocations() { ResolveHostUniforms(program_.Name(), hostUniforms_); }

void Plugin::ResolveHostUniforms(GLuint program, HostUniforms& out) const {
    std::vector<const char*> names;
    // These pointers lead into the parameters' own names, which stay put because the table is
    // fixed after construction.
    for (const auto& p : params_) names.push_back(p->GetName().c_str());
    out.params.Name(std::move(names));
    out.Resolve(program);
}

void Plugin::SendHostUniforms(const HostUniforms& u) const {
    u.time.Set(clock_.time);
    u.deltaTime.Set(clock_.deltaTime);
    u.frame.Set(clock_.frame);
    u.resolution.Set(static_cast<float>(viewport_.width), static_cast<float>(viewport_.height));
    u.bpm.Set(bpm_);
    u.phase.Set(barPhase_);
    // Slot i of the uniform list belongs to params_[i], so text and file parameters keep a slot
    // and are simply not sent.
    for (size_t i = 0; i < params_.size() && i < u.params.Size(); ++i) {
        const Param& p = *params_[i];
        if (p.GetType() == ffgl::kTypeBoolean || p.GetType() == ffgl::kTypeEvent)
            u.params.SetInt(i, p.GetValue() > 0.5f ? 1 : 0);
        else if (p.GetType() != ffgl::kTypeText && p.GetType() != ffgl::kTypeFile)
            u.params.SetFloat(i, p.GetValue());
    }
}

std::string Plugin::EffectFragmentText(const std::string& body) const {
    return ffglex::FragmentShaderHeader() + ParameterDeclarations() + body;
}

const char* Plugin::GetParameterDisplay(uint32_t index) {
    const Param* p = GetParam(index);
    if (!p) return nullptr;
    // The longest finite float prints as 47 characters with its sign, which fits in 64. The next
    // call on this instance overwrites the text.
    std::snprintf(displayText_, sizeof displayText_, "%f", static_cast<double>(p->GetValue()));
    return displayText_;
}

FFResult Plugin::SetFloatParameter(uint32_t index, float value) {
    Param* p = GetParam(index);
    return p && p->SetValue(value) ? ffgl::kSuccess : ffgl::kFail;
}

FFResult Plugin::SetTextParameter(uint32_t, const char*) { return ffgl::kFail; }

float Plugin::GetFloatParameter(uint32_t index) {
    const Param* p = GetParam(index);
    return p ? p->GetValue() : 0.0f;
}

const char* Plugin::GetTextParameter(uint32_t) { return nullptr; }

FFResult Plugin::ProcessOpenGL(const ffgl::ProcessOpenGLStruct& frame) {
    // Refused before anything changes: a frame from another context (even a
    // sharing one holds none of this instance's framebuffers and vertex
    // arrays), or an input that is not a 2D texture there.
    if (ffglex::CurrentContextKey() != glContext_) return ffgl::kFail;
    const ffgl::TextureStruct* input = frame.numInputTextures && frame.inputTextures ? frame.inputTextures[0] : nullptr;
    if (!input || !ffglex::HostInputIs2D(input->handle)) return ffgl::kFail;

    zyl::AdvanceFrameClock(clock_, hostTime_, zyl::DemoClockEnabled(), zyl::SystemClockNs());

    // Must live until Render has returned: its destructor puts the host's state back. Use comes
    // before SendHostUniforms because uniforms go to the bound program.
    const ffglex::HostFrameState state;
    frameHost_ = state.Host();
    program_.Use();
    SendHostUniforms(hostUniforms_);

    Update();
    return Render(frame);
}

FFResult Plugin::SetTime(double seconds) {
    if (!std::isfinite(seconds)) return ffgl::kFail;
    hostTime_ = seconds;
    return ffgl::kSuccess;
}

void Plugin::SetBeatInfo(float bpm, float barPhase) {
    bpm_ = bpm;
    barPhase_ = barPhase;
}

void Plugin::SetHostInfo(const char* name, const char* version) {
    hostName_ = name ? name : "";
    hostVersion_ = version ? version : "";
}

void Plugin::SetSampleRate(uint32_t rate) { sampleRate_ = rate; }

uint32_t Plugin::GetInputStatus(uint32_t index) const { return static_cast<int>(index) < maxInputs_ ? 1u : 0u; }

FFResult Plugin::Resize(const ffgl::ViewportStruct& viewport) {
    viewport_ = viewport;
    return ffgl::kSuccess;
}

}  // namespace ffglqs
