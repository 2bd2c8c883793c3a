// The FFGL 2.x host boundary: records, function codes and results exactly as a
// 64-bit host lays them out. Shared by the plug-in and by our host harness, so
// the layouts are pinned with static_asserts below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define FF_CALL __stdcall
#define FF_EXPORT __declspec(dllexport)
#else
#define FF_CALL
// Keeps the symbol exported even when the build hides symbols by default.
#define FF_EXPORT __attribute__((visibility("default")))
#endif

namespace ffgl {

// A host call's input and answer: a number in `number` or a pointer in
// `pointer`. Floats travel as their bit pattern in `number`. This plug-in
// zeroes the upper bytes of numbers; many others leave them dirty, so a host
// reads a number through `number` only.
union FFMixed {
    // On a little-endian host this overlaps the low four bytes of the pointer.
    uint32_t number;
    void* pointer;
};
static_assert(sizeof(FFMixed) == sizeof(void*), "FFMixed is pointer-sized");

using FFResult = uint32_t;
constexpr FFResult kSuccess = 0;
// Read as a float, this bit pattern is a NaN, so it cannot be mistaken for an ordinary parameter
// value.
constexpr FFResult kFail = 0xFFFFFFFFu;

// These values cross the binary boundary, so an entry must keep its number. Gaps are codes with no
// name here.
enum FunctionCode : uint32_t {
    kGetInfo = 0,
    kDeinitialise = 2,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kGetExtendedInfo = 13,
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialise2 = 34,
    kGetElementName = 35,
    kGetElementValue = 36,
    kSetElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileExtensions = 43,
    kGetFileExtension = 44,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumElementSeparators = 47,
    kGetElementSeparator = 48,
    kEnablePluginCap = 49,
    kGetParameterGroup = 50,
    kGetParameterDisplayName = 51,
};

enum Capability : uint32_t {
    kCapSetTime = 5,
    kCapMinInputs = 10,
    kCapMaxInputs = 11,
    kCapTopLeftTextureOrientation = 16,
};

// Boolean is 0, the same number as kSuccess, so a type answer can only be tested against kFail.
enum ParameterType : uint32_t {
    kTypeBoolean = 0,
    kTypeEvent = 1,
    kTypeStandard = 10,
    kTypeOption = 11,
    kTypeFile = 14,
    kTypeText = 100,
};

enum PluginType : uint32_t { kEffect = 0, kSource = 1, kMixer = 2 };

// The character arrays have fixed sizes, and a name of 16 characters leaves no room for a
// terminating zero, so readers must bound their copy.
struct PluginInfoStruct {
    uint32_t apiMajor;
    uint32_t apiMinor;
    char uniqueId[4];
    char name[16];
    uint32_t pluginType;
};

// Four bytes of padding follow extendedDataSize: it sits at 24 and the next pointer at 32.
struct PluginExtendedInfoStruct {
    uint32_t pluginMajor;
    uint32_t pluginMinor;
    const char* description;
    const char* about;
    uint32_t extendedDataSize;
    void* extendedData;
};

// A float value travels as its bits in value.number. Four padding bytes follow index.
struct SetParameterStruct {
    uint32_t index;
    FFMixed value;
};

struct ViewportStruct {
    uint32_t x, y, width, height;
};

// The picture may fill only part of the texture: width 60 in hardwareWidth 64 ends at texture
// coordinate 0.9375.
struct TextureStruct {
    uint32_t width, height;
    uint32_t hardwareWidth, hardwareHeight;
    uint32_t handle;
};

// inputTextures points to an array of record pointers, not to an array of records.
struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    TextureStruct** inputTextures;
    uint32_t hostFbo;
};

// barPhase runs from 0 to 1 over a bar: at 120 bpm a four-beat bar lasts 2 seconds, so second 3
// gives 0.5.
struct BeatInfoStruct {
    float bpm;
    float barPhase;
};

struct HostInfoStruct {
    const char* name;
    const char* version;
};

struct GetRangeStruct {
    uint32_t index;
    float min;
    float max;
};

// The caller owns buffer, and capacity limits what may be written there.
struct StringBufferRequest {
    uint32_t index;
    char* buffer;
    uint32_t capacity;
};

struct ElementRequest {
    uint32_t parameterIndex;
    uint32_t elementIndex;
};

struct ThumbnailRequest {
    uint32_t width;
    uint32_t height;
    void* rgbaPixels;
};

// The 8-byte alignment of flags puts four padding bytes after index, so array elements are 16
// bytes apart.
struct ParamEvent {
    uint32_t index;
    uint64_t flags;
};

struct ParamEventsStruct {
    uint32_t count;
    ParamEvent* events;
};

using PlugMainFn = FFMixed(FF_CALL*)(uint32_t code, FFMixed input, void* instance);
using LogFn = void(FF_CALL*)(char* text);
using SetLogCallbackFn = void(FF_CALL*)(LogFn log);

// Bit copies between a float and the 32-bit word the host passes.
inline uint32_t FloatBits(float f) {
    // Copying the bytes avoids the undefined behaviour of a pointer cast and converts nothing:
    // 1.0f becomes 0x3F800000, not 1.
    uint32_t u;
    static_assert(sizeof u == sizeof f, "float is 32-bit");
    std::memcpy(&u, &f, sizeof u);
    return u;
}
inline float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
inline FFMixed MixedNumber(uint32_t n) {
    FFMixed m;
    // Clears the whole union first. On a 64-bit host, number covers only four of the eight bytes,
    // and in the reverse order this line would wipe it.
    m.pointer = nullptr;
    m.number = n;
    return m;
}
inline FFMixed MixedPointer(const void* p) {
    FFMixed m;
    // The union holds only a plain void pointer, so const is lost here and the receiver must know
    // which records it may write.
    m.pointer = const_cast<void*>(p);
    return m;
}

static_assert(offsetof(PluginInfoStruct, uniqueId) == 8, "info layout");
static_assert(offsetof(PluginInfoStruct, name) == 12, "info layout");
static_assert(offsetof(PluginInfoStruct, pluginType) == 28, "info layout");
static_assert(sizeof(PluginInfoStruct) == 32, "info layout");
static_assert(offsetof(PluginExtendedInfoStruct, description) == 8, "extended info layout");
// Holds only with 8-byte pointers: with 4-byte ones this field would sit at 20, so a 32-bit build
// stops here.
static_assert(offsetof(PluginExtendedInfoStruct, extendedData) == 32, "extended info layout");
static_assert(offsetof(SetParameterStruct, value) == 8, "set parameter layout");
static_assert(sizeof(TextureStruct) == 20, "texture layout");
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "process frame layout");
static_assert(offsetof(ProcessOpenGLStruct, hostFbo) == 16, "process frame layout");
static_assert(offsetof(StringBufferRequest, buffer) == 8, "string request layout");
static_assert(offsetof(StringBufferRequest, capacity) == 16, "string request layout");
static_assert(offsetof(ThumbnailRequest, rgbaPixels) == 8, "thumbnail layout");
static_assert(sizeof(ParamEvent) == 16, "event layout");
static_assert(offsetof(ParamEventsStruct, events) == 8, "events layout");
static_assert(sizeof(GetRangeStruct) == 12, "range layout");

}  // namespace ffgl
