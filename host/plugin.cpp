/*
 * Turns typed C++ calls into calls of the plug-in's entry function, which takes a function code, a
 * mixed value and an instance, and turns the mixed answer back into C++ types. Load must come
 * first: it opens the library, keeps its entry point and installs the log callback. Small
 * arguments travel as numbers through Call; records are passed by address through CallWithPointer,
 * and for some codes the plug-in writes its answer into the same record. Methods returning a bare
 * uint32_t pass a failure on as a number, so callers must test for it themselves.
 */
#include "host/plugin.h"

#include "host/plugin_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {
namespace {

using ffgl::FFMixed;

// The text is not copied: the result points at whatever the plug-in returned, and null stands for
// failure.
const char* Text(FFMixed m) { return IsFailure(m) ? nullptr : static_cast<const char*>(m.pointer); }

// A float travels as its bit pattern in the number, so 0x3F800000 comes back as 1.0. Failure is
// tested first, because its bits would otherwise be read as a value.
std::optional<float> Float(FFMixed m) {
    if (IsFailure(m)) return std::nullopt;
    return ffgl::BitsFloat(m.number);
}

}  // namespace

// Gives a code a readable label that keeps the number, such as "parameter events (46)". A code
// without a case leaves `name` null and becomes "code N", so unknown codes can still be reported.
std::string FunctionLabel(uint32_t code) {
    const char* name = nullptr;
    switch (code) {
        case ffgl::kGetInfo: name = "plug-in info"; break;
        case ffgl::kDeinitialise: name = "de-initialise"; break;
        case ffgl::kGetNumParameters: name = "parameter count"; break;
        case ffgl::kGetParameterName: name = "parameter name"; break;
        case ffgl::kGetParameterDefault: name = "parameter default"; break;
        case ffgl::kGetParameterDisplay: name = "parameter display text"; break;
        case ffgl::kSetParameter: name = "set parameter"; break;
        case ffgl::kGetParameter: name = "get parameter"; break;
        case ffgl::kGetPluginCaps: name = "capability"; break;
        case ffgl::kGetExtendedInfo: name = "extended info"; break;
        case ffgl::kGetParameterType: name = "parameter type"; break;
        case ffgl::kGetInputStatus: name = "input status"; break;
        case ffgl::kProcessOpenGL: name = "process frame"; break;
        case ffgl::kInstantiateGL: name = "instantiate"; break;
        case ffgl::kDeinstantiateGL: name = "de-instantiate"; break;
        case ffgl::kSetTime: name = "set time"; break;
        case ffgl::kConnect: name = "connect"; break;
        case ffgl::kDisconnect: name = "disconnect"; break;
        case ffgl::kResize: name = "resize"; break;
        case ffgl::kGetNumElements: name = "option element count"; break;
        case ffgl::kGetParameterUsage: name = "parameter usage"; break;
        case ffgl::kGetPluginShortName: name = "short name"; break;
        case ffgl::kInitialise2: name = "initialise"; break;
        case ffgl::kGetElementName: name = "option element name"; break;
        case ffgl::kGetElementValue: name = "option element value"; break;
        case ffgl::kSetElementValue: name = "set element value"; break;
        case ffgl::kGetNumFileExtensions: name = "file extension count"; break;
        case ffgl::kGetFileExtension: name = "file extension"; break;
        case ffgl::kSetBeatInfo: name = "beat info"; break;
        case ffgl::kSetHostInfo: name = "host info"; break;
        case ffgl::kSetSampleRate: name = "sample rate"; break;
        case ffgl::kGetRange: name = "range"; break;
        case ffgl::kGetThumbnail: name = "thumbnail"; break;
        case ffgl::kGetParameterVisibility: name = "parameter visibility"; break;
        case ffgl::kGetParameterEvents: name = "parameter events"; break;
        case ffgl::kGetNumElementSeparators: name = "option separator count"; break;
        case ffgl::kGetElementSeparator: name = "option separator"; break;
        case ffgl::kEnablePluginCap: name = "enable capability"; break;
        case ffgl::kGetParameterGroup: name = "parameter group"; break;
        case ffgl::kGetParameterDisplayName: name = "parameter display name"; break;
        default: break;
    }
    char buffer[64];
    if (name)
        std::snprintf(buffer, sizeof buffer, "%s (%u)", name, code);
    else
        std::snprintf(buffer, sizeof buffer, "code %u", code);
    return buffer;
}

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string* error) {
    std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(path, error);
    if (!library) return nullptr;
    std::unique_ptr<Plugin> plugin(new Plugin());
    // The entry point is read before the library is moved away. It stays callable only while the
    // library is loaded, which is why the Plugin takes ownership of it on the next line.
    plugin->plugMain_ = library->plugMain();
    plugin->library_ = std::move(library);
    // Before code 34: plug-ins log while they initialise.
    plugin->SetLogCallback(PluginLogCallback());
    return plugin;
}

// The observer, when set, is told the code before the plug-in runs and the result after it, so a
// call that never returns has still been announced. The result is passed on unchanged.
FFMixed Plugin::Call(uint32_t code, FFMixed input, Instance instance) {
    if (observer_) observer_->BeforeCall(code);
    FFMixed result = plugMain_(code, input, instance);
    if (observer_) observer_->AfterCall(code, result);
    return result;
}

// Goes through the library's second entry point instead of Call, so the observer does not see it.
void Plugin::SetLogCallback(ffgl::LogFn log) { library_->setLogCallback()(log); }

bool Plugin::Initialise() { return IsSuccess(Call(ffgl::kInitialise2, 0u)); }
bool Plugin::Deinitialise() { return IsSuccess(Call(ffgl::kDeinitialise, 0u)); }

// The struct is not copied; callers get the plug-in's own pointer, or null on failure.
const ffgl::PluginInfoStruct* Plugin::Info() {
    FFMixed m = Call(ffgl::kGetInfo, 0u);
    return IsFailure(m) ? nullptr : static_cast<const ffgl::PluginInfoStruct*>(m.pointer);
}

const ffgl::PluginExtendedInfoStruct* Plugin::ExtendedInfo() {
    FFMixed m = Call(ffgl::kGetExtendedInfo, 0u);
    return IsFailure(m) ? nullptr : static_cast<const ffgl::PluginExtendedInfoStruct*>(m.pointer);
}

uint32_t Plugin::Capability(uint32_t capability) { return Call(ffgl::kGetPluginCaps, capability).number; }
FFMixed Plugin::ShortName() { return Call(ffgl::kGetPluginShortName, 0u); }

// A failure arrives as ffgl::kFail in the count. Compare before looping up to it, as
// ParameterNames::Read does.
uint32_t Plugin::ParameterCount() { return Call(ffgl::kGetNumParameters, 0u).number; }
const char* Plugin::ParameterName(uint32_t index) { return Text(Call(ffgl::kGetParameterName, index)); }
std::optional<float> Plugin::ParameterDefault(uint32_t index) {
    return Float(Call(ffgl::kGetParameterDefault, index));
}
uint32_t Plugin::ParameterType(uint32_t index) { return Call(ffgl::kGetParameterType, index).number; }

// The record carries the index in and the limits out. They start as 0 and are read back only after
// the plug-in reports success.
std::optional<ParameterRange> Plugin::ParameterRangeOf(uint32_t index) {
    ffgl::GetRangeStruct request{index, 0.0f, 0.0f};
    if (!IsSuccess(CallWithPointer(ffgl::kGetRange, &request))) return std::nullopt;
    return ParameterRange{request.min, request.max};
}

uint32_t Plugin::ElementCount(uint32_t index) { return Call(ffgl::kGetNumElements, index).number; }

// An element is addressed by two numbers, which do not fit one mixed number, so they go in a
// record that lives for the duration of the call.
const char* Plugin::ElementName(uint32_t index, uint32_t element) {
    ffgl::ElementRequest request{index, element};
    return Text(CallWithPointer(ffgl::kGetElementName, &request));
}

std::optional<float> Plugin::ElementValue(uint32_t index, uint32_t element) {
    ffgl::ElementRequest request{index, element};
    return Float(CallWithPointer(ffgl::kGetElementValue, &request));
}

uint32_t Plugin::ParameterUsage(uint32_t index) { return Call(ffgl::kGetParameterUsage, index).number; }
uint32_t Plugin::ParameterVisibility(uint32_t index) { return Call(ffgl::kGetParameterVisibility, index).number; }
uint32_t Plugin::ElementSeparatorCount(uint32_t index) {
    return Call(ffgl::kGetNumElementSeparators, index).number;
}

// The plug-in writes into the caller's buffer and no terminator is added here. A caller that wants
// a C string has to keep a zero byte beyond the capacity it states, as the string form of
// ParameterDisplayName does.
bool Plugin::ParameterGroup(uint32_t index, char* buffer, uint32_t capacity) {
    ffgl::StringBufferRequest request{index, buffer, capacity};
    return IsSuccess(CallWithPointer(ffgl::kGetParameterGroup, &request));
}

bool Plugin::ParameterDisplayName(uint32_t index, char* buffer, uint32_t capacity, Instance instance) {
    ffgl::StringBufferRequest request{index, buffer, capacity};
    return IsSuccess(CallWithPointer(ffgl::kGetParameterDisplayName, &request, instance));
}

std::optional<std::string> Plugin::ParameterDisplayName(uint32_t index, Instance instance) {
    // Zero-filled, so whatever the plug-in writes within its 255 bytes is followed by a zero and
    // the string constructor stops inside the buffer.
    char buffer[256] = {};
    // One byte kept back: the plug-in writes no terminator.
    if (!ParameterDisplayName(index, buffer, sizeof buffer - 1, instance)) return std::nullopt;
    return std::string(buffer);
}

bool Plugin::Thumbnail(ffgl::ThumbnailRequest* request) {
    return IsSuccess(CallWithPointer(ffgl::kGetThumbnail, request));
}

// Asks twice: first without a pixel buffer to learn the size, then with a buffer of that size to
// get the picture. A refusal or a zero side in the first answer gives no picture.
std::optional<Image> Plugin::ThumbnailPicture() {
    ffgl::ThumbnailRequest request{0, 0, nullptr};
    if (!Thumbnail(&request) || request.width == 0 || request.height == 0) return std::nullopt;
    const int width = int(request.width), height = int(request.height);
    std::vector<uint8_t> topDown(size_t(width) * size_t(height) * 4);
    request.rgbaPixels = topDown.data();
    // The second answer must repeat the first size. With another width the rows would be cut at
    // the wrong places, and with another height the buffer would not match the picture.
    if (!Thumbnail(&request) || request.width != uint32_t(width) || request.height != uint32_t(height))
        return std::nullopt;
    // Hosts get the rows top-down; an Image holds them bottom-up.
    Image picture(width, height);
    const size_t row = size_t(width) * 4;
    // Row 0 of the picture comes from the last row received: with height 3, rows 0, 1 and 2 are
    // taken from 2, 1 and 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(&topDown[size_t(height - 1 - y) * row], row, picture.Pixel(0, y));
    return picture;
}

// The returned pointer identifies the instance in later calls, so it must be kept and handed to
// Deinstantiate at the end. Null means the plug-in refused.
Instance Plugin::Instantiate(const ffgl::ViewportStruct& viewport) {
    FFMixed m = CallWithPointer(ffgl::kInstantiateGL, &viewport);
    return IsFailure(m) ? nullptr : m.pointer;  // a pointer whose low word is all ones is no instance
}

bool Plugin::Deinstantiate(Instance instance) { return IsSuccess(Call(ffgl::kDeinstantiateGL, 0u, instance)); }

// The value is sent as its bit pattern, so 1.0 travels as 0x3F800000 and no conversion to an
// integer takes place. GetParameter undoes the same packing.
bool Plugin::SetParameter(Instance instance, uint32_t index, float value) {
    ffgl::SetParameterStruct record{index, ffgl::MixedNumber(ffgl::FloatBits(value))};
    return IsSuccess(CallWithPointer(ffgl::kSetParameter, &record, instance));
}

std::optional<float> Plugin::GetParameter(Instance instance, uint32_t index) {
    return Float(Call(ffgl::kGetParameter, index, instance));
}

// The text belongs to the plug-in and is not copied here; a caller that wants to keep it should
// copy it at once.
const char* Plugin::ParameterDisplay(Instance instance, uint32_t index) {
    return Text(Call(ffgl::kGetParameterDisplay, index, instance));
}

// The plug-in gets the address of this call's own argument, so it must read the time before
// returning.
bool Plugin::SetTime(Instance instance, double seconds) {
    return IsSuccess(CallWithPointer(ffgl::kSetTime, &seconds, instance));
}

bool Plugin::SetBeat(Instance instance, float bpm, float barPhase) {
    ffgl::BeatInfoStruct beat{bpm, barPhase};
    return IsSuccess(CallWithPointer(ffgl::kSetBeatInfo, &beat, instance));
}

// Only the two pointers go into the record; the strings stay the caller's and must be valid
// throughout the call.
bool Plugin::SetHostInfo(Instance instance, const char* name, const char* version) {
    ffgl::HostInfoStruct info{name, version};
    return IsSuccess(CallWithPointer(ffgl::kSetHostInfo, &info, instance));
}

bool Plugin::SetSampleRate(Instance instance, uint32_t rate) {
    return IsSuccess(Call(ffgl::kSetSampleRate, rate, instance));
}

bool Plugin::Resize(Instance instance, const ffgl::ViewportStruct& viewport) {
    return IsSuccess(CallWithPointer(ffgl::kResize, &viewport, instance));
}

bool Plugin::Connect(Instance instance) { return IsSuccess(Call(ffgl::kConnect, 0u, instance)); }
bool Plugin::Disconnect(Instance instance) { return IsSuccess(Call(ffgl::kDisconnect, 0u, instance)); }

// The answer is the plug-in's raw number, so a failure is not told apart from a status here.
uint32_t Plugin::InputStatus(Instance instance, uint32_t input) {
    return Call(ffgl::kGetInputStatus, input, instance).number;
}

bool Plugin::EnableCapability(Instance instance, uint32_t capability) {
    return IsSuccess(Call(ffgl::kEnablePluginCap, capability, instance));
}

// Capacity 0 with no array asks for the number of events alone; the plug-in puts it in `count`,
// which is read back only on success.
std::optional<uint32_t> Plugin::ParameterEventCount(Instance instance) {
    ffgl::ParamEventsStruct events{0, nullptr};
    if (!IsSuccess(CallWithPointer(ffgl::kGetParameterEvents, &events, instance))) return std::nullopt;
    return events.count;
}

std::optional<uint32_t> Plugin::ParameterEvents(Instance instance, ffgl::ParamEvent* events, uint32_t capacity) {
    // Without an array the request would turn into the count query above, or offer a capacity with
    // nowhere to write.
    if (!events) return std::nullopt;
    // `count` goes in as the room available and comes back as the number of events. With capacity
    // 64 and a claim of 70 the result is 64, so ParameterNames::Refresh can index its array by it
    // and take a full one as a sign that more may be pending.
    ffgl::ParamEventsStruct request{capacity, events};
    if (!IsSuccess(CallWithPointer(ffgl::kGetParameterEvents, &request, instance))) return std::nullopt;
    return std::min(request.count, capacity);  // a plug-in that claims more wrote no more
}

// The frame record is passed by address and not altered here, so the caller fills it completely
// beforehand and keeps what it points to alive until the call returns.
bool Plugin::ProcessFrame(Instance instance, const ffgl::ProcessOpenGLStruct& frame) {
    return IsSuccess(CallWithPointer(ffgl::kProcessOpenGL, &frame, instance));
}

}  // namespace host
