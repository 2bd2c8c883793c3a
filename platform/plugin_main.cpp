// The library's two exports. Every host call arrives in plugMain and is
// checked here before it reaches a plug-in object: a null pointer, an index out
// of range, an unknown or foreign instance or a non-finite number fails the call
// and changes nothing.
#include "platform/ffgl_abi.h"
#include "platform/gl_loader.h"
#include "platform/plugin_base.h"
#include "platform/plugin_registry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace ffgl;
using ffglqs::Param;
using ffglqs::Plugin;

namespace {

// What the library keeps between host calls. The prototype answers questions about parameters and
// inputs and never gets InitGL. The instance list does not own its objects: Instantiate hands
// ownership to the host, and Deinstantiate takes it back and deletes.
struct HostState {
    std::unique_ptr<Plugin> prototype;
    std::vector<Plugin*> instances;  // live instances, to refuse stale or foreign pointers
    LogFn log = nullptr;             // stored; the plug-in never logs through the host
};

// Built on first use, so it is ready whichever export the host calls first.
HostState& State() {
    static HostState state;
    return state;
}

const FFMixed kFailed = MixedNumber(kFail);
const FFMixed kSucceeded = MixedNumber(kSuccess);

// Makes the prototype on the first call that needs it. After kDeinitialise has dropped it, the
// next metadata question makes a new one. Null when no factory is registered, which callers must
// check.
Plugin* Prototype() {
    HostState& s = State();
    if (!s.prototype) {
        ffglqs::PluginFactory factory = ffglqs::RegisteredFactory();
        if (!factory) return nullptr;
        s.prototype.reset(factory());
    }
    return s.prototype.get();
}

// Compares addresses and never reads through the handle before it is found in the list, so a
// pointer to a deleted instance is refused without being touched. The handle must be the Plugin
// pointer that Instantiate returned.
Plugin* LiveInstance(void* handle) {
    if (!handle) return nullptr;
    auto& list = State().instances;
    auto it = std::find(list.begin(), list.end(), static_cast<Plugin*>(handle));
    return it == list.end() ? nullptr : *it;
}

// Null covers both a missing prototype and an index past the end, so callers need one check for
// the two.
const Param* MetaParam(uint32_t index) {
    Plugin* p = Prototype();
    return p ? p->GetParam(index) : nullptr;
}

bool IsTextType(const Param& p) { return p.GetType() == kTypeText || p.GetType() == kTypeFile; }

bool ValidViewport(const ViewportStruct* v) { return v && v->width > 0 && v->height > 0; }

// Looks at the first input only, the same one Plugin::ProcessOpenGL uses. Each test guards the
// pointer that the next one reads.
bool ValidFrame(const ProcessOpenGLStruct* f) {
    if (!f || f->numInputTextures == 0 || !f->inputTextures) return false;
    const TextureStruct* t = f->inputTextures[0];
    return t && t->handle != 0 && t->width > 0 && t->height > 0;
}

// Copies at most `capacity` characters and no terminator, as hosts ask. A host
// that asks with no room may pass no buffer at all: nothing is copied then.
void CopyToBuffer(const std::string& text, char* buffer, uint32_t capacity) {
    // With the text "Brightness" and a capacity of 4, the host gets "Brig"; with a capacity of 32
    // it gets 10 characters and the other 22 stay as they were.
    const size_t count = std::min<size_t>(text.size(), capacity);
    if (count > 0) std::memcpy(buffer, text.data(), count);
}

// A null pixel pointer asks for the size. With pixels, the record's size is
// the room the host made: the picture goes out only when that is its own size,
// so a host that got the size wrong gets a failure and nothing written.
FFMixed AnswerThumbnail(ThumbnailRequest* request) {
    const ffglqs::Thumbnail* thumbnail = ffglqs::RegisteredThumbnail();
    if (!request || !thumbnail) return kFailed;
    if (!request->rgbaPixels) {
        request->width = thumbnail->width;
        request->height = thumbnail->height;
        return kSucceeded;
    }
    if (request->width != thumbnail->width || request->height != thumbnail->height) return kFailed;
    // Four bytes per pixel: 160 x 120 would copy 76800 bytes. The cast comes first so that the
    // whole product is computed in size_t.
    std::memcpy(request->rgbaPixels, thumbnail->rgba, size_t(thumbnail->width) * thumbnail->height * 4);
    return kSucceeded;
}

// Creates an instance, gives it its defaults, then sets up GL. Until the last line the unique_ptr
// owns the object, so each early return deletes it and the host never sees a half-made instance.
FFMixed Instantiate(const ViewportStruct* viewport) {
    if (!ValidViewport(viewport)) return kFailed;
    Plugin* prototype = Prototype();
    if (!prototype) return kFailed;
    std::unique_ptr<Plugin> instance(ffglqs::RegisteredFactory()());
    // Prototype and instance come from the same factory, so index i names the same parameter in
    // both. Going through the virtual setters lets an effect that overrides them see its defaults
    // before InitGL; one with text parameters must override SetTextParameter, as the base refuses.
    for (uint32_t i = 0; i < prototype->GetNumParams(); ++i) {
        const Param& p = *prototype->GetParam(i);
        const FFResult r = IsTextType(p) ? instance->SetTextParameter(i, "")
                                         : instance->SetFloatParameter(i, p.GetDefault());
        if (r != kSuccess) return kFailed;
    }
    // Has to come before InitGL, which already calls OpenGL.
    if (!ffglex::LoadGLEntryPoints()) return kFailed;
    if (instance->InitGL(*viewport) != kSuccess) return kFailed;
    // Listed before ownership is released: if push_back throws, the unique_ptr still deletes the
    // instance.
    State().instances.push_back(instance.get());
    return MixedPointer(instance.release());
}

// GL objects are released while the object is whole, because Clean is virtual and would no longer
// reach the effect's version from the base destructor. The pointer leaves the list before the
// delete, so LiveInstance cannot find a dead object.
FFMixed Deinstantiate(Plugin* instance) {
    if (instance->IsConnected()) instance->Disconnect();
    instance->SetConnected(false);
    instance->DeInitGL();
    auto& list = State().instances;
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
    delete instance;
    return kSucceeded;
}

// Answers in two stages. The first switch serves codes that need no instance and ignores the
// handle; what it does not answer falls through to the second, which runs only with a live
// instance. A new code that reads instance state therefore belongs in the second.
FFMixed Dispatch(uint32_t code, FFMixed input, void* handle) {
    switch (code) {
        // ------------------------------------------------ library and metadata
        // A library whose registration was refused (or never ran) is no plug-in.
        case kGetInfo: return ffglqs::RegisteredFactory() ? MixedPointer(&ffglqs::RegisteredInfo()) : kFailed;
        case kGetExtendedInfo:
            return ffglqs::RegisteredFactory() ? MixedPointer(&ffglqs::RegisteredExtendedInfo()) : kFailed;
        case kInitialise2: return Prototype() ? kSucceeded : kFailed;
        case kDeinitialise: State().prototype.reset(); return kSucceeded;
        case kGetPluginCaps:
            switch (input.number) {
                case kCapSetTime: return MixedNumber(1);
                case kCapMinInputs: return MixedNumber(Prototype() ? uint32_t(Prototype()->GetMinInputs()) : 1);
                case kCapMaxInputs: return MixedNumber(Prototype() ? uint32_t(Prototype()->GetMaxInputs()) : 1);
                default: return MixedNumber(0);
            }
        case kGetNumParameters: return Prototype() ? MixedNumber(Prototype()->GetNumParams()) : kFailed;
        case kGetParameterName: {
            const Param* p = MetaParam(input.number);
            // The host receives a pointer into the prototype's own string, which lasts until
            // kDeinitialise destroys the prototype.
            return p ? MixedPointer(p->GetName().c_str()) : kFailed;
        }
        case kGetParameterDefault: {
            const Param* p = MetaParam(input.number);
            if (!p) return kFailed;
            // The number field carries the float's bit pattern, not a rounded integer: a default
            // of 0.5 goes out as 0x3F000000. kSetParameter unpacks values the same way with
            // BitsFloat.
            return IsTextType(*p) ? MixedPointer("") : MixedNumber(FloatBits(p->GetDefault()));
        }
        case kGetParameterType: {
            const Param* p = MetaParam(input.number);
            return p ? MixedNumber(p->GetType()) : kFailed;
        }
        case kGetNumElements: {
            const Param* p = MetaParam(input.number);
            if (!p) return kFailed;
            // Hosts are tested against plug-ins that count one element for a standard parameter.
            return MixedNumber(p->GetType() == kTypeOption ? static_cast<uint32_t>(p->GetLabels().size()) : 1u);
        }
        case kGetElementName:
        case kGetElementValue: {
            const auto* req = static_cast<const ElementRequest*>(input.pointer);
            const Param* p = req ? MetaParam(req->parameterIndex) : nullptr;
            // An option with three labels accepts elements 0 to 2, and element 2 has the value
            // 2.0. Range parameters have no labels, so each element index fails for them although
            // kGetNumElements answers 1.
            if (!p || req->elementIndex >= p->GetLabels().size()) return kFailed;
            if (code == kGetElementName) return MixedPointer(p->GetLabels()[req->elementIndex].c_str());
            return MixedNumber(FloatBits(static_cast<float>(req->elementIndex)));
        }
        case kGetRange: {
            auto* req = static_cast<GetRangeStruct*>(input.pointer);
            const Param* p = req ? MetaParam(req->index) : nullptr;
            if (!p) return kFailed;
            req->min = p->GetMin();
            req->max = p->GetMax();
            return kSucceeded;
        }
        case kGetParameterVisibility: return MetaParam(input.number) ? MixedNumber(1) : kFailed;
        case kGetParameterUsage: return MetaParam(input.number) ? MixedNumber(0) : kFailed;
        case kGetNumElementSeparators: return MetaParam(input.number) ? MixedNumber(0) : kFailed;
        case kGetElementSeparator: {
            const auto* req = static_cast<const ElementRequest*>(input.pointer);
            return req && MetaParam(req->parameterIndex) ? MixedNumber(0) : kFailed;
        }
        case kGetParameterGroup:
        case kGetParameterDisplayName: {
            auto* req = static_cast<StringBufferRequest*>(input.pointer);
            const Param* p = req ? MetaParam(req->index) : nullptr;
            // A null buffer passes only with a capacity of 0, the case in which CopyToBuffer
            // writes nothing.
            if (!p || (!req->buffer && req->capacity > 0)) return kFailed;
            if (code == kGetParameterDisplayName) CopyToBuffer(p->GetDisplayName(), req->buffer, req->capacity);
            return kSucceeded;  // every parameter is in the empty group
        }
        // An effect that keeps the default GetShortName answers with a null pointer here.
        case kGetPluginShortName: return MixedPointer(Prototype() ? Prototype()->GetShortName() : nullptr);
        case kGetThumbnail: return AnswerThumbnail(static_cast<ThumbnailRequest*>(input.pointer));
        case kGetNumFileExtensions: return MetaParam(input.number) ? MixedNumber(0) : kFailed;  // no file parameters
        case kGetFileExtension:
        case kSetElementValue: return kFailed;

        // ------------------------------------------------ instances
        case kInstantiateGL: return Instantiate(static_cast<const ViewportStruct*>(input.pointer));
        default: break;
    }

    Plugin* instance = LiveInstance(handle);
    if (!instance) return kFailed;

    switch (code) {
        case kDeinstantiateGL: return Deinstantiate(instance);
        case kGetParameterDisplay: {
            const char* text = instance->GetParameterDisplay(input.number);
            return text ? MixedPointer(text) : kFailed;
        }
        case kSetParameter: {
            const auto* req = static_cast<const SetParameterStruct*>(input.pointer);
            const Param* p = req ? instance->GetParam(req->index) : nullptr;
            if (!p) return kFailed;
            // The parameter's type decides which member of the value is read: a text pointer, or a
            // number holding float bits. The setter's own result goes back to the host, so a
            // refused NaN is reported as a failure.
            return MixedNumber(IsTextType(*p)
                                   ? instance->SetTextParameter(req->index, static_cast<const char*>(req->value.pointer))
                                   : instance->SetFloatParameter(req->index, BitsFloat(req->value.number)));
        }
        case kGetParameter: {
            const Param* p = instance->GetParam(input.number);
            if (!p) return kFailed;
            return IsTextType(*p) ? MixedPointer(instance->GetTextParameter(input.number))
                                  : MixedNumber(FloatBits(instance->GetFloatParameter(input.number)));
        }
        case kGetInputStatus:
            return input.number < static_cast<uint32_t>(instance->GetMaxInputs())
                       ? MixedNumber(instance->GetInputStatus(input.number))
                       : kFailed;
        case kProcessOpenGL: {
            const auto* frame = static_cast<const ProcessOpenGLStruct*>(input.pointer);
            if (!ValidFrame(frame)) return kFailed;
            // Covers a host that sends frames without kConnect: Connect runs before the first
            // valid frame, and the flag keeps later frames from repeating it. After kDisconnect
            // the next frame connects again.
            if (!instance->IsConnected()) {
                instance->Connect();
                instance->SetConnected(true);
            }
            return MixedNumber(instance->ProcessOpenGL(*frame));
        }
        case kSetTime: {
            const auto* seconds = static_cast<const double*>(input.pointer);
            return seconds ? MixedNumber(instance->SetTime(*seconds)) : kFailed;
        }
        case kSetBeatInfo: {
            const auto* beat = static_cast<const BeatInfoStruct*>(input.pointer);
            // Checked here because Plugin::SetBeatInfo stores what it gets and has no result to
            // refuse with. SetTime does its own check, so kSetTime only tests the pointer.
            if (!beat || !std::isfinite(beat->bpm) || !std::isfinite(beat->barPhase)) return kFailed;
            instance->SetBeatInfo(beat->bpm, beat->barPhase);
            return kSucceeded;
        }
        case kSetHostInfo: {
            const auto* info = static_cast<const HostInfoStruct*>(input.pointer);
            if (!info) return kFailed;
            instance->SetHostInfo(info->name, info->version);
            return kSucceeded;
        }
        case kSetSampleRate: instance->SetSampleRate(input.number); return kSucceeded;
        case kConnect:
            instance->Connect();
            instance->SetConnected(true);
            return kSucceeded;
        case kDisconnect:
            instance->Disconnect();
            instance->SetConnected(false);
            return kSucceeded;
        case kResize: {
            const auto* viewport = static_cast<const ViewportStruct*>(input.pointer);
            // Plugin::Resize stores any viewport, so an empty one has to be stopped here.
            return ValidViewport(viewport) ? MixedNumber(instance->Resize(*viewport)) : kFailed;
        }
        case kGetParameterEvents: {
            auto* events = static_cast<ParamEventsStruct*>(input.pointer);
            if (!events) return kFailed;
            // The effect's hook still runs, but the count is set after it, so the host reads an
            // empty list whatever the hook did.
            instance->OnCollectParameterEvents();
            events->count = 0;  // parameters never raise events
            return kSucceeded;
        }
        case kEnablePluginCap: return kFailed;  // nothing is switchable
        default: return kFailed;
    }
}

}  // namespace

extern "C" {

FF_EXPORT FFMixed FF_CALL plugMain(uint32_t code, FFMixed input, void* instance) {
    // Catches what the C++ below may throw, such as std::bad_alloc while an instance is being
    // made, and turns it into an ordinary failed call.
    try {
        return Dispatch(code, input, instance);
    } catch (...) {
        return kFailed;  // nothing may unwind into the host
    }
}

FF_EXPORT void FF_CALL SetLogCallback(LogFn log) { State().log = log; }

}  // extern "C"
