// libFuzzer target of the host boundary: the input is read as a sequence of
// host calls (well-formed and malformed records, live, stale, foreign and null
// instances) sent to the real plug-in in a live GL context. After every call
// the context contract must hold with no GL error, and after every frame the
// host framebuffer must hold finite, valid premultiplied pixels; anything else
// aborts, which libFuzzer keeps as a crash input.
#include "host/gl_api.h"
#include "host/session.h"
#include "tests/reliability/host_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ffgl;

namespace {

// Setup opens the session at this size and ProcessFrame passes the width to the pixel check, so
// both must use the same constant.
constexpr int kFramebufferWidth = 24;
constexpr int kFramebufferHeight = 14;

// Reads the fuzz input front to back; past the end everything is zero.
class Bytes {
public:
    // Keeps only a pointer to the input, which must outlive this reader; LLVMFuzzerTestOneInput
    // uses it within a single call.
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    // The first byte becomes the highest. Bytes 0, 0, 1, 2 give 258; a lone final byte 1 gives
    // 0x01000000, since the missing ones count as zero.
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
        return v;
    }
    // The remainder keeps any byte inside the table: with the 14 entries of kSizes, byte 18 picks
    // entry 4, which is 17. Past the end of the input it picks the first entry.
    template <typename T, size_t N>
    T Pick(const T (&table)[N]) { return table[U8() % N]; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

const uint32_t kSizes[] = {0, 1, 2, 3, 17, 24, 64, 333, 1921, 4097, 16385, 65535, 0x7FFFFFFFu, 0xFFFFFFFFu};
const float kInf = std::numeric_limits<float>::infinity();
const float kSpecialFloats[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 0.0f, -0.0f, 1e-42f,
                                -1.0f, 1e30f, -1e30f, 0.5f, 1.0f, 2.0f};
const double kTimes[] = {0.0, 1.0 / 60.0, 1.0, 4095.99, 4096.0, 4096.1, -1.0, 1e300, -1e300,
                         std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 8192.5, 1e-300};

// Thumbnail sides around the thumbnail's own (160 x 90) and far from it.
const uint32_t kThumbnailSides[] = {0, 1, 2, 89, 90, 91, 159, 160, 161};

struct World {
    std::unique_ptr<host::Session> session;
    // Names no frame may draw from: deleted, reserved but never bound, and
    // textures of other targets.
    std::vector<GLuint> badTextures;
    ffgl::ThumbnailRequest thumbnailSize{0, 0, nullptr};  // as the plug-in answers a size query
    std::vector<reliability::ParameterInfo> parameters;
    std::vector<host::Instance> live;
    std::vector<host::Instance> stale;  // de-instantiated: their memory may be reused
    double clock = 0.0;
};

// Never destroyed: at exit the plug-in library's own statics may already be
// gone, and a host never calls in after that.
World& TheWorld() {
    // Only the pointer is static, so no destructor of World runs at exit.
    static World* world = new World;
    return *world;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "boundary fuzz: %s\n", what.c_str());
    std::abort();
}

void CheckProblems(World& w) {
    std::vector<std::string> problems = w.session->TakeProblems();
    if (!problems.empty()) Fail(problems.front());
}

// A live instance, a stale or foreign pointer, or null.
host::Instance PickInstance(World& w, Bytes& in) {
    // Readable memory that never was an instance. Being static, its address stays valid for as
    // long as the process runs.
    static char foreign[256];
    const uint8_t k = in.U8();
    // Five of the eight remainders choose a live instance, so most calls get past the instance
    // check once one exists. With an empty list the result is null and no second byte is read.
    switch (k % 8) {
        case 0: return nullptr;
        case 1: return foreign;
        case 2: return w.stale.empty() ? nullptr : w.stale[in.U8() % w.stale.size()];
        default: return w.live.empty() ? nullptr : w.live[in.U8() % w.live.size()];
    }
}

uint32_t PickIndex(World& w, Bytes& in) {
    const uint32_t count = static_cast<uint32_t>(w.parameters.size());
    // Three of the eight remainders aim at or beyond the end: the count itself, the largest
    // number, and the count plus up to 255. The others stay in range.
    switch (in.U8() % 8) {
        case 0: return count;
        case 1: return 0xFFFFFFFFu;
        case 2: return count + in.U8();
        default: return count ? in.U8() % count : 0;
    }
}

// Remainder 0 gives a special float, 1 gives raw bits, 2 one of the option values if there are
// any, and the rest a point in the range. An index without a parameter has no range, so it gets a
// special float.
float PickValue(World& w, uint32_t index, Bytes& in) {
    const reliability::ParameterInfo* p = index < w.parameters.size() ? &w.parameters[index] : nullptr;
    const uint8_t k = in.U8();
    if (!p || k % 4 == 0) return in.Pick(kSpecialFloats);
    if (k % 4 == 1) {
        // Any bit pattern can come out, NaNs and denormals included. memcpy moves the bits without
        // converting the number.
        const uint32_t bits = in.U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (!p->optionValues.empty() && k % 4 == 2) return p->optionValues[in.U8() % p->optionValues.size()];
    // Somewhere in the range, ends included.
    return p->min + (p->max - p->min) * static_cast<float>(in.U8()) / 255.0f;
}

// The instance is taken by value on purpose: the final clean-up passes w.live.back(), and a
// reference into the vector would no longer be good after the erase. The stale list keeps the last
// eight pointers and drops the oldest first.
void ForgetInstance(World& w, host::Instance instance) {
    w.live.erase(std::remove(w.live.begin(), w.live.end(), instance), w.live.end());
    w.stale.push_back(instance);
    if (w.stale.size() > 8) w.stale.erase(w.stale.begin());
}

void Instantiate(World& w, Bytes& in) {
    host::Plugin& plugin = w.session->plugin();
    w.session->BindHostState();
    FFMixed r;
    if (in.U8() % 8 == 0) {
        r = plugin.Call(kInstantiateGL, MixedPointer(nullptr), nullptr);
    } else {
        // Members in braces are evaluated left to right, so the same input bytes build the same
        // record on every run and a crash input can be replayed.
        const ViewportStruct viewport{in.U8() % 4u, in.U8() % 4u, in.Pick(kSizes), in.Pick(kSizes)};
        r = plugin.Call(kInstantiateGL, MixedPointer(&viewport), nullptr);
    }
    // A refusal is a fair answer to an odd viewport, so it is not a failure here; there is just
    // nothing to track.
    if (host::IsFailure(r) || !r.pointer) return;
    w.live.push_back(r.pointer);
    // A new instance may get the address of one released earlier. Left in the stale list, that
    // pointer would count as live and dead at once.
    w.stale.erase(std::remove(w.stale.begin(), w.stale.end(), r.pointer), w.stale.end());
}

void Deinstantiate(World& w, Bytes& in) {
    host::Instance instance = PickInstance(w, in);
    // Settled from the fuzzer's own list before the call, so the plug-in's answer has something
    // independent to be held against. Null and foreign pointers are never in that list.
    const bool live = std::find(w.live.begin(), w.live.end(), instance) != w.live.end();
    w.session->BindHostState();
    const FFMixed r = w.session->plugin().Call(kDeinstantiateGL, MixedNumber(0), instance);
    if (live != host::IsSuccess(r)) Fail(live ? "a live instance refused to go" : "a dead instance was accepted");
    if (live) ForgetInstance(w, instance);
}

void SetParameter(World& w, Bytes& in) {
    host::Instance instance = PickInstance(w, in);
    const uint32_t index = PickIndex(w, in);
    SetParameterStruct record{index, MixedNumber(0)};
    const float value = PickValue(w, index, in);
    // Puts the float's bits into the number field; assigning the value would convert it, turning
    // 0.5 into 0.
    std::memcpy(&record.value.number, &value, sizeof value);
    const bool nullRecord = in.U8() % 16 == 0;
    w.session->plugin().Call(kSetParameter, MixedPointer(nullRecord ? nullptr : &record), instance);
}

// Every query code, with numbers and records pointing at valid, out-of-range
// or no parameters.
void Query(World& w, Bytes& in) {
    static const uint32_t kCodes[] = {kGetInfo, kGetNumParameters, kGetParameterName, kGetParameterDefault,
                                      kGetParameterDisplay, kGetParameter, kGetPluginCaps, kGetExtendedInfo,
                                      kGetParameterType, kGetInputStatus, kGetNumElements, kGetParameterUsage,
                                      kGetPluginShortName, kGetElementName, kGetElementValue, kSetElementValue,
                                      kSetSampleRate, kGetRange, kGetThumbnail, kGetNumFileExtensions,
                                      kGetFileExtension, kGetParameterVisibility, kGetParameterEvents,
                                      kGetNumElementSeparators, kGetElementSeparator, kEnablePluginCap,
                                      kGetParameterGroup, kGetParameterDisplayName, kConnect, kDisconnect};
    const uint32_t code = in.Pick(kCodes);
    host::Instance instance = PickInstance(w, in);
    const uint32_t index = PickIndex(w, in);
    char buffer[64];
    ElementRequest element{index, in.U8() % 2 ? in.U32() : in.U8() % 8u};
    GetRangeStruct range{index, 0.0f, 0.0f};
    StringBufferRequest text{index, in.U8() % 4 ? buffer : nullptr, in.U8() % 4 ? uint32_t(sizeof buffer) : in.U32()};
    ParamEvent events[4];
    ParamEventsStruct eventRecord{in.U8() % 5u, in.U8() % 2 ? events : nullptr};
    ThumbnailRequest thumbnail{0, 0, nullptr};
    std::vector<uint8_t> thumbnailPixels;
    uint8_t noRoom = 0;

    void* record = nullptr;
    switch (code) {
        case kGetElementName:
        case kGetElementValue:
        case kGetElementSeparator: record = &element; break;
        case kGetRange: record = &range; break;
        case kGetParameterGroup:
        case kGetParameterDisplayName:
            if (!text.buffer) text.capacity = in.U8() % 2 ? 0 : text.capacity;
            if (text.buffer) text.capacity = std::min<uint32_t>(text.capacity, sizeof buffer);
            record = &text;
            break;
        case kGetParameterEvents: record = &eventRecord; break;
        case kGetThumbnail:
            // A size query, or room for exactly the pixels of the size the
            // record says (one byte for none): writing past it is a sanitizer report.
            thumbnail.width = in.Pick(kThumbnailSides);
            thumbnail.height = in.Pick(kThumbnailSides);
            if (in.U8() % 2) {
                thumbnailPixels.resize(size_t(thumbnail.width) * thumbnail.height * 4);
                thumbnail.rgbaPixels = thumbnailPixels.empty() ? static_cast<void*>(&noRoom) : thumbnailPixels.data();
            }
            record = &thumbnail;
            break;
        default: break;
    }
    const bool takesRecord = record != nullptr;
    if (takesRecord && in.U8() % 8 == 0) record = nullptr;
    const ThumbnailRequest askedThumbnail = thumbnail;
    const FFMixed input = takesRecord ? MixedPointer(record) : MixedNumber(index);
    const FFMixed result = w.session->plugin().Call(code, input, instance);
    if (record == &thumbnail && askedThumbnail.rgbaPixels) {
        const bool own = askedThumbnail.width == w.thumbnailSize.width && askedThumbnail.height == w.thumbnailSize.height;
        if (host::IsSuccess(result) != own)
            Fail(own ? "a thumbnail request of its own size was refused" : "a thumbnail of another size was written");
        if (thumbnail.width != askedThumbnail.width || thumbnail.height != askedThumbnail.height)
            Fail("a thumbnail request with pixels had its size changed");
    }
}

void SetTime(World& w, Bytes& in) {
    host::Instance instance = PickInstance(w, in);
    // Either a time from the table or a step of 0 to 4.25 seconds (255/60) from the last one,
    // which is how a playing host moves.
    double seconds = in.U8() % 2 ? in.Pick(kTimes) : w.clock + static_cast<double>(in.U8()) / 60.0;
    // A NaN or infinite time is sent but not kept: adding a step to it would never lead back to an
    // ordinary time.
    if (std::isfinite(seconds)) w.clock = seconds;
    w.session->plugin().Call(kSetTime, MixedPointer(in.U8() % 16 ? &seconds : nullptr), instance);
}

void SetBeat(World& w, Bytes& in) {
    host::Instance instance = PickInstance(w, in);
    // Scales the table to a tempo: 0.5, 1 and 2 become 60, 120 and 240, while NaN and the
    // infinities stay what they are.
    BeatInfoStruct beat{in.Pick(kSpecialFloats) * 120.0f, in.Pick(kSpecialFloats)};
    w.session->plugin().Call(kSetBeatInfo, MixedPointer(in.U8() % 16 ? &beat : nullptr), instance);
}

void Resize(World& w, Bytes& in) {
    host::Instance instance = PickInstance(w, in);
    const ViewportStruct viewport{in.U8() % 4u, in.U8() % 4u, in.Pick(kSizes), in.Pick(kSizes)};
    w.session->BindHostState();
    w.session->plugin().Call(kResize, MixedPointer(in.U8() % 16 ? &viewport : nullptr), instance);
}

// A frame with a sound or odd texture record (a bad name fails the frame and
// must leave no GL error), then the picture it left.
void ProcessFrame(World& w, Bytes& in) {
    host::Instance instance = PickInstance(w, in);
    TextureStruct texture = w.session->input().record();
    TextureStruct second = texture;
    const uint8_t shape = in.U8();
    if (shape & 1) texture.width = in.Pick(kSizes);
    if (shape & 2) texture.height = in.Pick(kSizes);
    if (shape & 4) texture.hardwareWidth = in.Pick(kSizes);
    if (shape & 8) texture.hardwareHeight = in.Pick(kSizes);
    if (shape & 16) texture.handle = 0;
    if (shape & 32) texture.handle = w.badTextures[in.U8() % w.badTextures.size()];
    TextureStruct* inputs[2] = {&texture, in.U8() % 4 ? &second : nullptr};
    if (in.U8() % 16 == 0) inputs[0] = nullptr;
    const uint32_t counts[] = {1, 1, 1, 0, 2, 0xFFFFFFFFu};
    ProcessOpenGLStruct frame{in.Pick(counts), in.U8() % 16 ? inputs : nullptr, w.session->output().id()};

    w.session->BindHostState();
    w.session->output().Clear(0, 0, 0, 0);
    w.session->plugin().Call(kProcessOpenGL, MixedPointer(in.U8() % 32 ? &frame : nullptr), instance);
    CheckProblems(w);
    const std::string bad = reliability::CheckPremultiplied(w.session->ReadOutputFloat(), kFramebufferWidth);
    if (!bad.empty()) Fail(bad);
}

void Reinitialise(World& w, Bytes& in) {
    host::Plugin& plugin = w.session->plugin();
    // A host may de-initialise with instances still alive; they keep working.
    if (in.U8() % 2) plugin.Call(kDeinitialise, MixedNumber(0), nullptr);
    // Sent whether or not the library was de-initialised just before, so initialising twice in a
    // row is covered too.
    plugin.Call(kInitialise2, MixedNumber(0), nullptr);
}

void RawCall(World& w, Bytes& in) {
    // Any code at all, with a null input: a pointer-taking code must refuse it.
    const uint32_t code = in.U8() % 2 ? in.U8() % 64u : in.U32();
    // These two would create or release instances without the live list knowing of it.
    if (code == kInstantiateGL || code == kDeinstantiateGL) return;  // tracked above
    w.session->BindHostState();
    w.session->plugin().Call(code, MixedPointer(nullptr), PickInstance(w, in));
}

void Setup(World& w) {
    host::SessionOptions options;
    options.pluginPath = ZYLI_PLUGIN_PATH;
    options.width = kFramebufferWidth;
    options.height = kFramebufferHeight;
    options.format = host::PixelFormat::kRGBA32F;
    std::string error;
    w.session = host::Session::Create(options, &error);
    if (!w.session) Fail("no session: " + error);
    // The session's own instance stays, out of the fuzzer's reach: it keeps the
    // shared programs linked, so an input does not pay for compiling them.
    host::Image picture(20, 12);
    for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<uint8_t>(i * 37 % 251);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.Pixel(x, y)[3] = 255;
    // Hardware larger than the picture, as many hosts hand it.
    if (!w.session->SetInputPicture(picture, 32, 16)) Fail("no input picture");
    w.parameters = reliability::ReadParameters(w.session->plugin());
    if (w.parameters.empty()) Fail("the plug-in reports no parameters");
    if (!w.session->plugin().Thumbnail(&w.thumbnailSize) || w.thumbnailSize.width == 0) Fail("no thumbnail size");

    GLuint names[5] = {};
    glGenTextures(5, names);
    glDeleteTextures(1, &names[0]);  // deleted; names[1] stays reserved, never bound
    const GLenum targets[] = {GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY};
    for (int i = 0; i < 3; ++i) {
        glBindTexture(targets[i], names[i + 2]);
        glBindTexture(targets[i], 0);
    }
    w.badTextures.assign(names, names + 5);
    w.badTextures.push_back(0x7FFF0000u);  // never made
    CheckProblems(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    if (!w.session) Setup(w);
    Bytes in(data, size);
    using Step = void (*)(World&, Bytes&);
    // An entry's share of the 13 slots is its weight: ProcessFrame has three, SetParameter two.
    // Instantiate must stay first, because the loop recognises it by index 0 when it limits the
    // instances.
    static const Step kSteps[] = {Instantiate, Deinstantiate, SetParameter, SetParameter, Query,
                                  SetTime,     SetBeat,       Resize,       ProcessFrame, ProcessFrame,
                                  ProcessFrame, Reinitialise, RawCall};
    // Stops when the input is used up or after 64 operations. A step that begins near the end
    // still completes, on zeros.
    for (int calls = 0; !in.empty() && calls < 64; ++calls) {
        const uint8_t op = in.U8();
        // A skipped operation has used its byte and counts towards the 64.
        if (op % std::size(kSteps) == 0 && w.live.size() >= 6) continue;  // bounded instance count
        kSteps[op % std::size(kSteps)](w, in);
        CheckProblems(w);
    }
    // Every input starts from no instances and an initialised library.
    while (!w.live.empty()) {
        w.session->BindHostState();
        if (!w.session->plugin().Deinstantiate(w.live.back())) Fail("a live instance refused to go at the end");
        // Shortens the live list, which is what ends this loop. The pointer stays among the stale
        // ones, so a later input can still try it.
        ForgetInstance(w, w.live.back());
    }
    // Needed because a raw call may have de-initialised the library as the last operation.
    w.session->plugin().Initialise();
    CheckProblems(w);
    return 0;
}
