// A loaded FFGL plug-in seen from the host: one typed function per host call,
// plus a raw Call for tests that feed it bad input. Every call, typed or raw,
// goes through Call, so an observer sees them all (the session uses that to
// check the GL state after each one).
#pragma once

#include "host/image.h"
#include "host/library_loader.h"
#include "platform/ffgl_abi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace host {

using Instance = void*;

// Sees every host call just before it is made and right after it returns.
class CallObserver {
public:
    virtual ~CallObserver() = default;
    virtual void BeforeCall(uint32_t code) = 0;
    virtual void AfterCall(uint32_t code, ffgl::FFMixed result) = 0;
};

// "process frame (17)"-style label for reports; unknown codes get "code N".
std::string FunctionLabel(uint32_t code);

// The whole 64-bit answer, for tests that hold our own plug-in to clean upper
// bytes. A host never looks at them: many plug-ins leave them dirty.
inline uint64_t ResultBits(ffgl::FFMixed m) { return reinterpret_cast<uintptr_t>(m.pointer); }
inline bool IsFailure(ffgl::FFMixed m) { return m.number == ffgl::kFail; }
inline bool IsSuccess(ffgl::FFMixed m) { return m.number == ffgl::kSuccess; }

struct ParameterRange {
    float min = 0;
    float max = 0;
};

class Plugin {
public:
    // Loads the library and hands it the host's log callback (host/plugin_log.h).
    static std::unique_ptr<Plugin> Load(const std::string& path, std::string* error);

    const PluginLibrary& library() const { return *library_; }
    void SetObserver(CallObserver* observer) { observer_ = observer; }

    ffgl::FFMixed Call(uint32_t code, ffgl::FFMixed input, Instance instance);
    ffgl::FFMixed Call(uint32_t code, uint32_t number, Instance instance = nullptr) {
        return Call(code, ffgl::MixedNumber(number), instance);
    }
    ffgl::FFMixed CallWithPointer(uint32_t code, const void* pointer, Instance instance = nullptr) {
        return Call(code, ffgl::MixedPointer(pointer), instance);
    }

    void SetLogCallback(ffgl::LogFn log);

    // Library-wide calls (no instance).
    bool Initialise();    // 34
    bool Deinitialise();  // 2
    const ffgl::PluginInfoStruct* Info();                  // 0; null on failure
    const ffgl::PluginExtendedInfoStruct* ExtendedInfo();  // 13; null on failure
    uint32_t Capability(uint32_t capability);              // 10
    ffgl::FFMixed ShortName();                             // 33

    // Parameter metadata; the numeric ones answer ffgl::kFail on failure.
    uint32_t ParameterCount();                                     // 4
    const char* ParameterName(uint32_t index);                     // 5; null on failure
    std::optional<float> ParameterDefault(uint32_t index);         // 6
    uint32_t ParameterType(uint32_t index);                        // 15
    std::optional<ParameterRange> ParameterRangeOf(uint32_t index);  // 41
    uint32_t ElementCount(uint32_t index);                         // 31
    const char* ElementName(uint32_t index, uint32_t element);     // 35; null on failure
    std::optional<float> ElementValue(uint32_t index, uint32_t element);  // 36
    uint32_t ParameterUsage(uint32_t index);                       // 32
    uint32_t ParameterVisibility(uint32_t index);                  // 45
    uint32_t ElementSeparatorCount(uint32_t index);                // 47
    // 50 and 51 copy at most `capacity` characters into `buffer`. Hosts ask
    // 51 with an instance: many plug-ins answer it only then.
    bool ParameterGroup(uint32_t index, char* buffer, uint32_t capacity);
    bool ParameterDisplayName(uint32_t index, char* buffer, uint32_t capacity, Instance instance = nullptr);
    std::optional<std::string> ParameterDisplayName(uint32_t index, Instance instance = nullptr);  // 51, room to spare
    bool Thumbnail(ffgl::ThumbnailRequest* request);               // 42
    // 42 as hosts ask it: the size, then the pixels; nothing when there is none.
    std::optional<Image> ThumbnailPicture();

    // Instances. Instantiate needs the host's GL context current.
    Instance Instantiate(const ffgl::ViewportStruct& viewport);  // 18; null on failure
    bool Deinstantiate(Instance instance);                        // 19
    bool SetParameter(Instance instance, uint32_t index, float value);       // 8
    std::optional<float> GetParameter(Instance instance, uint32_t index);    // 9
    const char* ParameterDisplay(Instance instance, uint32_t index);         // 7; null on failure
    bool SetTime(Instance instance, double seconds);                         // 20
    bool SetBeat(Instance instance, float bpm, float barPhase);              // 38
    bool SetHostInfo(Instance instance, const char* name, const char* version);  // 39
    bool SetSampleRate(Instance instance, uint32_t rate);                    // 40
    bool Resize(Instance instance, const ffgl::ViewportStruct& viewport);   // 23
    bool Connect(Instance instance);                                         // 21
    bool Disconnect(Instance instance);                                      // 22
    uint32_t InputStatus(Instance instance, uint32_t input);                 // 16
    bool EnableCapability(Instance instance, uint32_t capability);           // 49
    std::optional<uint32_t> ParameterEventCount(Instance instance);          // 46 with no event array
    // 46: at most `capacity` pending events into `events`; their count, or nothing on failure.
    std::optional<uint32_t> ParameterEvents(Instance instance, ffgl::ParamEvent* events, uint32_t capacity);
    bool ProcessFrame(Instance instance, const ffgl::ProcessOpenGLStruct& frame);  // 17

private:
    Plugin() = default;
    std::unique_ptr<PluginLibrary> library_;
    ffgl::PlugMainFn plugMain_ = nullptr;
    CallObserver* observer_ = nullptr;
};

}  // namespace host
