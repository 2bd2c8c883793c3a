#include "platform/plugin_base.h"

#include "platform/scoped_bindings.h"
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
            default: text += "uniform float " + p->GetName() + ";\n"; break;
        }
    }
    return text;
}

FFResult Plugin::InitGL(const ffgl::ViewportStruct& viewport) {
    const std::string fragment = ffglex::FragmentShaderHeader() + ParameterDeclarations() + fragmentText_;
    if (!shader_.Compile(ffglex::kEffectVertexShader, fragment) || !quad_.Initialise() ||
        Init() != ffgl::kSuccess) {
        DeInitGL();
        return ffgl::kFail;
    }
    ResolveUniformLocations();
    viewport_ = viewport;
    return ffgl::kSuccess;
}

FFResult Plugin::DeInitGL() {
    shader_.Release();
    quad_.Release();
    Clean();
    return ffgl::kSuccess;
}

void Plugin::ResolveUniformLocations() {
    headerLocations_.time = shader_.Location("time");
    headerLocations_.deltaTime = shader_.Location("deltaTime");
    headerLocations_.frame = shader_.Location("frame");
    headerLocations_.resolution = shader_.Location("resolution");
    headerLocations_.bpm = shader_.Location("bpm");
    headerLocations_.phase = shader_.Location("phase");
    paramLocations_.clear();
    for (const auto& p : params_) paramLocations_.push_back(shader_.Location(p->GetName().c_str()));
}

const char* Plugin::GetParameterDisplay(uint32_t index) {
    const Param* p = GetParam(index);
    if (!p) return nullptr;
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
    zyl::AdvanceFrameClock(clock_, hostTime_, zyl::DemoClockEnabled(), zyl::SystemClockNs());

    ffglex::ScopedShaderBinding bindProgram(shader_.Name());
    glUniform1f(headerLocations_.time, clock_.time);
    glUniform1f(headerLocations_.deltaTime, clock_.deltaTime);
    glUniform1i(headerLocations_.frame, clock_.frame);
    glUniform2f(headerLocations_.resolution, static_cast<float>(viewport_.width),
                static_cast<float>(viewport_.height));
    glUniform1f(headerLocations_.bpm, bpm_);
    glUniform1f(headerLocations_.phase, barPhase_);
    for (size_t i = 0; i < params_.size() && i < paramLocations_.size(); ++i) {
        const Param& p = *params_[i];
        if (p.GetType() == ffgl::kTypeBoolean || p.GetType() == ffgl::kTypeEvent)
            glUniform1i(paramLocations_[i], p.GetValue() > 0.5f ? 1 : 0);
        else if (p.GetType() != ffgl::kTypeText && p.GetType() != ffgl::kTypeFile)
            glUniform1f(paramLocations_[i], p.GetValue());
    }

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
