// A headless host in one object: GL context, loaded plug-in, host framebuffer,
// input texture and instances. Every plug-in call it makes (or a test makes
// through plugin()) is followed by the GL context contract check and a GL
// error poll; what they find piles up in problems, so a test ends with
// EXPECT_TRUE(session->TakeProblems().empty()).
#pragma once

#include "host/gl_context.h"
#include "host/gl_contract.h"
#include "host/gl_debug_recorder.h"
#include "host/gl_texture.h"
#include "host/host_framebuffer.h"
#include "host/image.h"
#include "host/plugin.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct SessionOptions {
    std::string pluginPath;
    int width = 64;
    int height = 36;
    PixelFormat format = PixelFormat::kRGBA8;
    bool checkCalls = true;          // contract check and error poll after every call (off for benchmarks)
    bool clearBeforeFrame = true;    // the host framebuffer starts each frame transparent black
    // The viewport's lower left corner in the host framebuffer, which is
    // that much larger than width x height; the output is the viewport's.
    int viewportX = 0, viewportY = 0;
};

struct ParameterValue {
    uint32_t index;
    float value;
};

// What a host sends with one frame: parameters, then time (code 20), then
// beat (code 38), then the frame itself (code 17).
// Where `seconds` falls in its bar at `bpm`, four beats to the bar, 0..1.
inline float BarPhase(double seconds, double bpm) { return float(std::fmod(seconds * bpm / 240.0, 1.0)); }

struct FrameSettings {
    double time = 0.0;
    float bpm = 120.0f;
    float barPhase = 0.0f;
    const ParameterValue* parameters = nullptr;
    size_t parameterCount = 0;
};

class Session : private CallObserver {
public:
    // Creates the context, loads the plug-in, initialises it (code 34) and
    // makes one instance sized like the host framebuffer.
    static std::unique_ptr<Session> Create(const SessionOptions& options, std::string* error);
    ~Session() override;

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Plugin& plugin() { return *plugin_; }
    GLContext& context() { return *context_; }
    Instance instance() const { return primary_; }
    const std::vector<Instance>& instances() const { return instances_; }

    // More instances in the same context; null when instantiation fails.
    Instance AddInstance();
    bool RemoveInstance(Instance instance);  // de-instantiates (code 19)

    // The picture every later frame hands over; hardware size 0 means the
    // picture's own size. Until it is set, frames go out with no input.
    bool SetInputPicture(const Image& picture, uint32_t hardwareWidth = 0, uint32_t hardwareHeight = 0,
                         const uint8_t padding[4] = nullptr);
    void ClearInputPicture() { hasInput_ = false; }
    InputTexture& input() { return input_; }

    // A mixer's second input; frames carry it only while the first is set.
    bool SetSecondInputPicture(const Image& picture);

    // One frame of `instance` (the first instance when null) into the host
    // framebuffer; returns whether the frame call succeeded.
    bool RenderFrame(const FrameSettings& settings, Instance instance = nullptr);
    bool RenderFrame(double time, std::initializer_list<ParameterValue> parameters = {},
                     Instance instance = nullptr);

    // New host framebuffer size, announced to every instance (code 23).
    bool Resize(int width, int height);

    HostFramebuffer& output() { return framebuffer_; }
    Image ReadOutput() const { return framebuffer_.ReadRGBA8(); }
    std::vector<float> ReadOutputFloat() const { return framebuffer_.ReadFloat(); }

    // Binds the host framebuffer and viewport, as before any call.
    void BindHostState() const { framebuffer_.Bind(); }

    // De-instantiates every instance and de-initialises (code 2); the
    // destructor does it when a test did not.
    void Close();

    // Contract violations and GL errors since the last call, one line each,
    // every line naming the call it followed.
    std::vector<std::string> TakeProblems();
    DebugRecorder& debug() { return *debug_; }

private:
    Session() = default;
    void BeforeCall(uint32_t code) override;
    void AfterCall(uint32_t code, ffgl::FFMixed result) override;
    void CollectErrors(const std::string& when);

    SessionOptions options_;
    std::unique_ptr<GLContext> context_;
    std::unique_ptr<DebugRecorder> debug_;
    std::unique_ptr<ContractChecker> checker_;
    std::unique_ptr<Plugin> plugin_;
    HostFramebuffer framebuffer_;
    InputTexture input_;
    InputTexture input2_;
    bool hasInput_ = false;
    bool hasInput2_ = false;
    bool initialised_ = false;
    ffgl::TextureStruct* inputList_[2] = {nullptr, nullptr};
    Instance primary_ = nullptr;
    std::vector<Instance> instances_;
    std::vector<std::string> problems_;
};

}  // namespace host
