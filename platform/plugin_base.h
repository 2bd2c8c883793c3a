// The plug-in object the host talks to: its parameter table, the host state of
// one instance (time, beat, viewport), the effect program with its screen quad,
// and the virtual operations each host call reaches.
#pragma once

#include "platform/ffgl_abi.h"
#include "platform/host_frame_state.h"
#include "platform/params.h"
#include "platform/screen_quad.h"
#include "platform/shader_header.h"
#include "platform/program.h"
#include "platform/time_base.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglqs {

using ffgl::FFResult;

// The SDK's per-frame uniforms (time, deltaTime, frame, resolution, bpm, phase)
// and one per parameter, of one program made of an effect's text (which reads
// what it wants of them).
struct HostUniforms : ffglex::ProgramInterface {
    HostUniforms() { MarkOptional(); }
    ffglex::UniformFloat time{*this, "time"}, deltaTime{*this, "deltaTime"}, bpm{*this, "bpm"},
        phase{*this, "phase"};
    ffglex::UniformInt frame{*this, "frame"};
    ffglex::UniformVec2 resolution{*this, "resolution"};
    ffglex::UniformList params{*this};
};

class Plugin {
public:
    Plugin();
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Parameter table, fixed once the constructor has run.
    uint32_t GetNumParams() const { return static_cast<uint32_t>(params_.size()); }
    Param* GetParam(uint32_t index) const { return index < params_.size() ? params_[index].get() : nullptr; }
    // First parameter whose name matches exactly, or null.
    Param* FindParam(const std::string& name) const;
    int GetMinInputs() const { return minInputs_; }

    // For effect programs other than the main one (same header and parameter
    // uniforms): resolve once after compiling, send to the bound program.
    void ResolveHostUniforms(GLuint program, HostUniforms& out) const;
    void SendHostUniforms(const HostUniforms& uniforms) const;
    // The fragment text such a program is compiled from, with kEffectVertexShader.
    std::string EffectFragmentText(const std::string& body) const;
    int GetMaxInputs() const { return maxInputs_; }

    // GL initialisation: compiles the effect program, prepares the quad, calls
    // Init; on any failure releases what it made and fails.
    virtual FFResult InitGL(const ffgl::ViewportStruct& viewport);
    // Releases the program and quad, then calls Clean.
    virtual FFResult DeInitGL();

    virtual const char* GetParameterDisplay(uint32_t index);
    virtual FFResult SetFloatParameter(uint32_t index, float value);
    virtual FFResult SetTextParameter(uint32_t index, const char* text);
    virtual float GetFloatParameter(uint32_t index);
    virtual const char* GetTextParameter(uint32_t index);

    // Refuses, changing nothing, a frame sent from another GL context than
    // InitGL's or whose input is not a 2D texture of it. Then advances the
    // frame clock, reads the host's bindings, binds the program, sends the
    // per-frame and parameter uniforms, then Update and Render; at the end
    // puts the host's state back, once (HostFrameState).
    virtual FFResult ProcessOpenGL(const ffgl::ProcessOpenGLStruct& frame);

    virtual FFResult SetTime(double seconds);
    virtual void SetBeatInfo(float bpm, float barPhase);
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(uint32_t rate);
    virtual void OnCollectParameterEvents() {}
    virtual uint32_t GetInputStatus(uint32_t index) const;
    virtual const char* GetShortName() const { return nullptr; }
    virtual void Connect() {}
    virtual void Disconnect() {}
    virtual FFResult Resize(const ffgl::ViewportStruct& viewport);

    virtual FFResult Init() { return ffgl::kSuccess; }
    virtual void Update() {}
    virtual FFResult Render(const ffgl::ProcessOpenGLStruct& frame) = 0;
    virtual void Clean() {}

    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }

protected:
    void AddParam(std::shared_ptr<Param> param) { params_.push_back(std::move(param)); }
    void SetFragmentShader(std::string text) { fragmentText_ = std::move(text); }
    const std::string& GetFragmentShader() const { return fragmentText_; }
    void SetMinInputs(int n) { minInputs_ = n; }
    void SetMaxInputs(int n) { maxInputs_ = n; }

    // One "uniform float NAME;" line per parameter, in list order.
    std::string ParameterDeclarations() const;

    // Host state of this instance.
    double hostTime_ = 0.0;
    float bpm_ = 120.0f;
    float barPhase_ = 0.0f;
    ffgl::ViewportStruct viewport_{0, 0, 0, 0};
    zyl::FrameClock clock_;

    // The effect's main program.
    ffglex::Program program_{ffglex::kEffectVertexShader, nullptr};
    ffglex::ScreenQuad quad_;
    // The host's bindings as ProcessOpenGL read them for the frame Render draws.
    ffglex::HostBinding frameHost_;

private:
    void ResolveUniformLocations();

    std::vector<std::shared_ptr<Param>> params_;
    std::string fragmentText_;
    int minInputs_ = 1, maxInputs_ = 1;
    bool connected_ = false;
    void* glContext_ = nullptr;  // the GL context of InitGL: every GL name of this instance lives there
    std::string hostName_, hostVersion_;
    uint32_t sampleRate_ = 0;
    char displayText_[64] = {};

    // Resolved once per compile; the frame path never looks a name up.
    HostUniforms hostUniforms_;
};

// Effects are plug-ins of FFGL type 0 with video inputs.
class Effect : public Plugin {
public:
    Effect() = default;
};

}  // namespace ffglqs
