// What a buggy or hostile host can send: null pointers, indices out of range,
// calls without an instance, unknown codes, non-finite values, frames without
// input. Each must fail with 0xFFFFFFFF, change nothing and leave the GL state
// as the host had it. Then the instance lifecycle with one and two instances.
#include "host/gl_api.h"
#include "host/gl_context.h"
#include "host/plugin.h"
#include "host/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ffgl::FFMixed;
using host::Instance;

constexpr uint32_t kParameterCount = 22;
constexpr uint32_t kGlow = 2;
constexpr uint32_t kMix = 6;
constexpr uint32_t kMaterial = 15;  // option with 12 labels
constexpr uint32_t kInertia = 17;   // range 0..2

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

host::Image SolidPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    host::Image picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    return picture;
}

class HostBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::SessionOptions options;
        options.pluginPath = ZYLI_PLUGIN_PATH;
        std::string error;
        session_ = host::Session::Create(options, &error);
        ASSERT_TRUE(session_) << error;
        ASSERT_TRUE(session_->SetInputPicture(SolidPicture(64, 36, 200, 100, 50, 255)));
        plugin_ = &session_->plugin();
        instance_ = session_->instance();
    }

    void TearDown() override {
        if (!session_) return;
        session_->Close();
        const std::vector<std::string> problems = session_->TakeProblems();
        EXPECT_TRUE(problems.empty()) << Join(problems);
    }

    // Bits of the raw answer, so a failure with dirty upper bytes shows.
    uint64_t Raw(uint32_t code, FFMixed input, Instance instance) {
        session_->BindHostState();
        return host::ResultBits(plugin_->Call(code, input, instance));
    }
    uint64_t RawNumber(uint32_t code, uint32_t number, Instance instance = nullptr) {
        return Raw(code, ffgl::MixedNumber(number), instance);
    }
    uint64_t RawPointer(uint32_t code, const void* pointer, Instance instance = nullptr) {
        return Raw(code, ffgl::MixedPointer(pointer), instance);
    }

    // The instance still takes parameters and renders after the abuse.
    void ExpectStillWorks() {
        EXPECT_TRUE(session_->RenderFrame(0.5)) << "a normal frame after the bad calls";
        EXPECT_TRUE(plugin_->SetParameter(instance_, kGlow, 0.5f));
        EXPECT_EQ(plugin_->GetParameter(instance_, kGlow), std::optional<float>(0.5f));
    }

    void ExpectAllDefaults(Instance instance) {
        for (uint32_t i = 0; i < kParameterCount; ++i)
            EXPECT_EQ(plugin_->GetParameter(instance, i), plugin_->ParameterDefault(i)) << "parameter " << i;
    }

    std::unique_ptr<host::Session> session_;
    host::Plugin* plugin_ = nullptr;
    Instance instance_ = nullptr;
};

TEST_F(HostBoundaryTest, NullPointersAreRefused) {
    struct Case {
        uint32_t code;
        bool withInstance;
    };
    const Case cases[] = {
        {ffgl::kSetParameter, true},  {ffgl::kProcessOpenGL, true},  {ffgl::kSetTime, true},
        {ffgl::kResize, true},        {ffgl::kSetBeatInfo, true},    {ffgl::kSetHostInfo, true},
        {ffgl::kGetParameterEvents, true},
        {ffgl::kGetElementName, false}, {ffgl::kGetElementValue, false}, {ffgl::kGetRange, false},
        {ffgl::kGetThumbnail, false},   {ffgl::kGetParameterGroup, false},
        {ffgl::kGetParameterDisplayName, false}, {ffgl::kInstantiateGL, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RawPointer(c.code, nullptr, c.withInstance ? instance_ : nullptr), ffgl::kFail)
            << host::FunctionLabel(c.code);

    // A string request with a null buffer is as bad as a null request.
    ffgl::StringBufferRequest noBuffer{0, nullptr, 16};
    EXPECT_EQ(RawPointer(ffgl::kGetParameterDisplayName, &noBuffer), ffgl::kFail);
    EXPECT_EQ(RawPointer(ffgl::kGetParameterGroup, &noBuffer), ffgl::kFail);
    // Asking with no room needs no buffer, and nothing is written.
    ffgl::StringBufferRequest noRoom{0, nullptr, 0};
    EXPECT_EQ(RawPointer(ffgl::kGetParameterDisplayName, &noRoom), ffgl::kSuccess);

    EXPECT_EQ(session_->instances().size(), 1u) << "a refused instantiation leaves no instance";
    ExpectAllDefaults(instance_);
    ExpectStillWorks();
}

// Hosts ask the size with no pixel pointer, then hand over room for exactly
// that many pixels with that size in the record: the plug-in must write all
// of them and not one more.
TEST_F(HostBoundaryTest, ThumbnailGivesItsSizeThenExactlyItsPixels) {
    ffgl::ThumbnailRequest size{0, 0, nullptr};
    ASSERT_EQ(RawPointer(ffgl::kGetThumbnail, &size), ffgl::kSuccess);
    ASSERT_EQ(size.width, 160u);
    ASSERT_EQ(size.height, 90u);

    const size_t bytes = size_t(size.width) * size.height * 4;
    constexpr uint8_t kUntouched = 0xA5;
    std::vector<uint8_t> pixels(bytes + 64, kUntouched);

    // The record's size is the room the host made; any other than the
    // thumbnail's own fails and writes nothing, into the buffer or the record.
    struct Size {
        uint32_t width, height;
    };
    const Size wrongSizes[] = {{0, 0}, {1, 1}, {size.height, size.width}, {size.width - 1, size.height},
                               {size.width, size.height + 1}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Size& asked : wrongSizes) {
        SCOPED_TRACE(std::to_string(asked.width) + "x" + std::to_string(asked.height));
        ffgl::ThumbnailRequest wrong{asked.width, asked.height, pixels.data()};
        EXPECT_EQ(RawPointer(ffgl::kGetThumbnail, &wrong), ffgl::kFail);
        EXPECT_EQ(wrong.width, asked.width);
        EXPECT_EQ(wrong.height, asked.height);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kUntouched), std::ptrdiff_t(pixels.size()));
    }

    ffgl::ThumbnailRequest full{size.width, size.height, pixels.data()};
    ASSERT_EQ(RawPointer(ffgl::kGetThumbnail, &full), ffgl::kSuccess);
    EXPECT_EQ(full.width, size.width);
    EXPECT_EQ(full.height, size.height);
    for (size_t i = bytes; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], kUntouched) << "written past the end";

    // Laid over the stage colour: opaque, and more than that colour alone.
    int stage = 0;
    for (size_t i = 0; i < bytes; i += 4) {
        ASSERT_EQ(pixels[i + 3], 255) << "pixel " << i / 4;
        stage += pixels[i] == 0x10 && pixels[i + 1] == 0x10 && pixels[i + 2] == 0x18;
    }
    EXPECT_LT(stage, int(bytes / 4) * 9 / 10) << "the effect shows in the thumbnail";
    ExpectStillWorks();

    // A library built without a thumbnail says so, whatever the request.
    std::string error;
    std::unique_ptr<host::Plugin> probe = host::Plugin::Load(ZYLI_PROBE_PLUGIN_PATH, &error);
    ASSERT_TRUE(probe) << error;
    ASSERT_TRUE(probe->Initialise());
    ffgl::ThumbnailRequest none{7, 9, nullptr};
    EXPECT_FALSE(probe->Thumbnail(&none));
    EXPECT_EQ(none.width, 7u);
    EXPECT_EQ(none.height, 9u);
    EXPECT_FALSE(probe->ThumbnailPicture());
    probe->Deinitialise();
}

TEST_F(HostBoundaryTest, OutOfRangeIndicesAreRefusedAndChangeNothing) {
    const uint32_t badIndices[] = {kParameterCount, kParameterCount + 1, 0xFFFFFFFFu};
    for (uint32_t bad : badIndices) {
        SCOPED_TRACE("index " + std::to_string(bad));
        for (uint32_t code : {ffgl::kGetParameterName, ffgl::kGetParameterDefault, ffgl::kGetParameterType,
                              ffgl::kGetNumElements, ffgl::kGetParameterUsage, ffgl::kGetParameterVisibility,
                              ffgl::kGetNumElementSeparators})
            EXPECT_EQ(RawNumber(code, bad), ffgl::kFail) << host::FunctionLabel(code);
        for (uint32_t code : {ffgl::kGetParameterDisplay, ffgl::kGetParameter})
            EXPECT_EQ(RawNumber(code, bad, instance_), ffgl::kFail) << host::FunctionLabel(code);

        ffgl::GetRangeStruct range{bad, -7.0f, -7.0f};
        EXPECT_EQ(RawPointer(ffgl::kGetRange, &range), ffgl::kFail);
        char buffer[16] = {};
        ffgl::StringBufferRequest text{bad, buffer, sizeof buffer - 1};
        EXPECT_EQ(RawPointer(ffgl::kGetParameterDisplayName, &text), ffgl::kFail);
        EXPECT_EQ(RawPointer(ffgl::kGetParameterGroup, &text), ffgl::kFail);
        ffgl::SetParameterStruct set{bad, ffgl::MixedNumber(ffgl::FloatBits(0.5f))};
        EXPECT_EQ(RawPointer(ffgl::kSetParameter, &set, instance_), ffgl::kFail);
    }

    // Element requests: past the labels of an option, and on a range parameter,
    // which has no labels at all.
    const ffgl::ElementRequest badElements[] = {
        {kMaterial, 12}, {kMaterial, 0xFFFFFFFFu}, {kGlow, 0}, {kParameterCount, 0}};
    for (const ffgl::ElementRequest& request : badElements) {
        SCOPED_TRACE("element " + std::to_string(request.parameterIndex) + "/" +
                     std::to_string(request.elementIndex));
        EXPECT_EQ(RawPointer(ffgl::kGetElementName, &request), ffgl::kFail);
        EXPECT_EQ(RawPointer(ffgl::kGetElementValue, &request), ffgl::kFail);
    }

    // One input only.
    EXPECT_EQ(plugin_->InputStatus(instance_, 0), 1u);
    EXPECT_EQ(RawNumber(ffgl::kGetInputStatus, 1, instance_), ffgl::kFail);

    ExpectAllDefaults(instance_);
    ExpectStillWorks();
}

TEST_F(HostBoundaryTest, InstanceCallsWithoutAnInstanceFail) {
    // Well-formed inputs: the missing instance is the only fault.
    ffgl::SetParameterStruct set{kGlow, ffgl::MixedNumber(ffgl::FloatBits(0.25f))};
    const double seconds = 1.0;
    const ffgl::ViewportStruct viewport{0, 0, 64, 36};
    const ffgl::BeatInfoStruct beat{120.0f, 0.5f};
    const ffgl::HostInfoStruct hostInfo{"host", "1"};
    ffgl::ParamEventsStruct events{0, nullptr};
    ffgl::TextureStruct* inputs[1] = {session_->input().recordPointer()};
    const ffgl::ProcessOpenGLStruct frame{1, inputs, session_->output().id()};

    struct Case {
        uint32_t code;
        FFMixed input;
    };
    const Case cases[] = {
        {ffgl::kGetParameterDisplay, ffgl::MixedNumber(kGlow)},
        {ffgl::kSetParameter, ffgl::MixedPointer(&set)},
        {ffgl::kGetParameter, ffgl::MixedNumber(kGlow)},
        {ffgl::kGetInputStatus, ffgl::MixedNumber(0)},
        {ffgl::kProcessOpenGL, ffgl::MixedPointer(&frame)},
        {ffgl::kDeinstantiateGL, ffgl::MixedNumber(0)},
        {ffgl::kSetTime, ffgl::MixedPointer(&seconds)},
        {ffgl::kConnect, ffgl::MixedNumber(0)},
        {ffgl::kDisconnect, ffgl::MixedNumber(0)},
        {ffgl::kResize, ffgl::MixedPointer(&viewport)},
        {ffgl::kSetBeatInfo, ffgl::MixedPointer(&beat)},
        {ffgl::kSetHostInfo, ffgl::MixedPointer(&hostInfo)},
        {ffgl::kSetSampleRate, ffgl::MixedNumber(48000)},
        {ffgl::kGetParameterEvents, ffgl::MixedPointer(&events)},
        {ffgl::kEnablePluginCap, ffgl::MixedNumber(ffgl::kCapTopLeftTextureOrientation)},
    };
    for (const Case& c : cases) EXPECT_EQ(Raw(c.code, c.input, nullptr), ffgl::kFail) << host::FunctionLabel(c.code);

    ExpectAllDefaults(instance_);
    ExpectStillWorks();
}

// The numbers a host sends and reads, as the host boundary defines them: the
// plug-in and this harness share one header, so only a copy of the numbers
// kept apart from it sees a slip in it.
TEST(HostBoundaryNumbers, AreTheOnesHostsSend) {
    const std::pair<uint32_t, uint32_t> numbers[] = {
        {ffgl::kGetInfo, 0}, {ffgl::kDeinitialise, 2}, {ffgl::kGetNumParameters, 4}, {ffgl::kGetParameterName, 5},
        {ffgl::kGetParameterDefault, 6}, {ffgl::kGetParameterDisplay, 7}, {ffgl::kSetParameter, 8},
        {ffgl::kGetParameter, 9}, {ffgl::kGetPluginCaps, 10}, {ffgl::kGetExtendedInfo, 13},
        {ffgl::kGetParameterType, 15}, {ffgl::kGetInputStatus, 16}, {ffgl::kProcessOpenGL, 17},
        {ffgl::kInstantiateGL, 18}, {ffgl::kDeinstantiateGL, 19}, {ffgl::kSetTime, 20}, {ffgl::kConnect, 21},
        {ffgl::kDisconnect, 22}, {ffgl::kResize, 23}, {ffgl::kGetNumElements, 31}, {ffgl::kGetParameterUsage, 32},
        {ffgl::kGetPluginShortName, 33}, {ffgl::kInitialise2, 34}, {ffgl::kGetElementName, 35},
        {ffgl::kGetElementValue, 36}, {ffgl::kSetElementValue, 37}, {ffgl::kSetBeatInfo, 38},
        {ffgl::kSetHostInfo, 39}, {ffgl::kSetSampleRate, 40}, {ffgl::kGetRange, 41}, {ffgl::kGetThumbnail, 42},
        {ffgl::kGetNumFileExtensions, 43}, {ffgl::kGetFileExtension, 44}, {ffgl::kGetParameterVisibility, 45},
        {ffgl::kGetParameterEvents, 46}, {ffgl::kGetNumElementSeparators, 47}, {ffgl::kGetElementSeparator, 48},
        {ffgl::kEnablePluginCap, 49}, {ffgl::kGetParameterGroup, 50}, {ffgl::kGetParameterDisplayName, 51},
        // capabilities
        {ffgl::kCapSetTime, 5}, {ffgl::kCapMinInputs, 10}, {ffgl::kCapMaxInputs, 11},
        {ffgl::kCapTopLeftTextureOrientation, 16},
        // parameter types
        {ffgl::kTypeBoolean, 0}, {ffgl::kTypeEvent, 1}, {ffgl::kTypeStandard, 10}, {ffgl::kTypeOption, 11},
        {ffgl::kTypeFile, 14}, {ffgl::kTypeText, 100},
        // plug-in types
        {ffgl::kEffect, 0}, {ffgl::kSource, 1}, {ffgl::kMixer, 2},
    };
    for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i)
        EXPECT_EQ(numbers[i].first, numbers[i].second) << "entry " << i;
}

TEST_F(HostBoundaryTest, UnknownCodesFail) {
    std::vector<uint32_t> unknown = {1, 3, 11, 12, 14, 37, 44, 52, 53, 64, 100, 1000, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (uint32_t code = 24; code <= 30; ++code) unknown.push_back(code);
    for (uint32_t code : unknown) {
        EXPECT_EQ(RawNumber(code, 0), ffgl::kFail) << "code " << code << " without instance";
        EXPECT_EQ(RawNumber(code, 0, instance_), ffgl::kFail) << "code " << code << " with an instance";
    }
    // Nothing switchable: enabling any capability is refused.
    for (uint32_t capability : {uint32_t(ffgl::kCapTopLeftTextureOrientation), 999u})
        EXPECT_FALSE(plugin_->EnableCapability(instance_, capability)) << "capability " << capability;
    ExpectStillWorks();
}

TEST_F(HostBoundaryTest, NonFiniteValuesAreRefusedAndKeepTheValue) {
    ASSERT_TRUE(plugin_->SetParameter(instance_, kInertia, 1.5f));
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float value : refused) {
        EXPECT_FALSE(plugin_->SetParameter(instance_, kInertia, value)) << value;
        EXPECT_EQ(plugin_->GetParameter(instance_, kInertia), std::optional<float>(1.5f)) << value;
    }
    EXPECT_TRUE(session_->RenderFrame(0.1));
}

TEST_F(HostBoundaryTest, ValuesOutsideTheRangeAreStoredAtItsEnds) {
    // The tools refuse such values themselves; only a host sends them.
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const std::optional<host::ParameterRange> range = plugin_->ParameterRangeOf(i);
        ASSERT_TRUE(range.has_value()) << "parameter " << i;
        const float span = range->max - range->min;
        const struct {
            float sent, stored;
        } cases[] = {{range->max + 1.f, range->max}, {range->max + 1000.f * span, range->max},
                     {range->min - 1.f, range->min}, {range->min - 0.5f * span, range->min}};
        for (const auto& c : cases) {
            EXPECT_TRUE(plugin_->SetParameter(instance_, i, c.sent));
            EXPECT_EQ(plugin_->GetParameter(instance_, i), std::optional<float>(c.stored))
                << "parameter " << i << " sent " << c.sent;
        }
    }
    EXPECT_TRUE(session_->RenderFrame(0.1)) << "a frame at every range's ends";
}

TEST_F(HostBoundaryTest, FrameWithoutInputTextureFails) {
    ffgl::TextureStruct* noTexture[1] = {nullptr};
    const ffgl::ProcessOpenGLStruct frames[] = {
        {0, nullptr, session_->output().id()},    // no input at all
        {1, nullptr, session_->output().id()},    // one input, no list
        {1, noTexture, session_->output().id()},  // one input, null entry
    };
    for (const ffgl::ProcessOpenGLStruct& frame : frames) {
        SCOPED_TRACE("inputs " + std::to_string(frame.numInputTextures));
        EXPECT_EQ(RawPointer(ffgl::kProcessOpenGL, &frame, instance_), ffgl::kFail);
    }
    // Through the session too: a host that has no picture yet.
    session_->ClearInputPicture();
    EXPECT_FALSE(session_->RenderFrame(0.2));

    ASSERT_TRUE(session_->SetInputPicture(SolidPicture(64, 36, 10, 20, 30, 255)));
    EXPECT_TRUE(session_->RenderFrame(0.3));
}

// Texture names a host can hand over by mistake: never made, made but never
// bound, deleted, or of another target. Each frame fails, draws nothing and
// leaves no GL error and the host's state as it was (checked after every
// call); a name never bound is still no texture afterwards.
TEST_F(HostBoundaryTest, InputThatIsNoTwoDimensionalTextureIsRefused) {
    auto made = [](GLenum target) {
        GLuint name = 0;
        glGenTextures(1, &name);
        if (target != GL_NONE) {
            glBindTexture(target, name);  // the first bind fixes the target
            glBindTexture(target, 0);
        }
        return name;
    };
    GLuint deleted = made(GL_TEXTURE_2D);
    glDeleteTextures(1, &deleted);
    const GLuint neverBound = made(GL_NONE);
    struct Case {
        const char* what;
        GLuint name;
    };
    const Case cases[] = {
        {"never made", 0x7FFF0000u},
        {"made, never bound", neverBound},
        {"deleted", deleted},
        {"3D", made(GL_TEXTURE_3D)},
        {"cube map", made(GL_TEXTURE_CUBE_MAP)},
        {"2D array", made(GL_TEXTURE_2D_ARRAY)},
        {"rectangle", made(GL_TEXTURE_RECTANGLE)},
        {"2D multisample", made(GL_TEXTURE_2D_MULTISAMPLE)},
    };
    ASSERT_TRUE(session_->TakeProblems().empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session_->output().Clear(0.25f, 0.5f, 0.75f, 1.0f);
        const host::Image before = session_->ReadOutput();
        ffgl::TextureStruct texture{64, 36, 64, 36, c.name};
        ffgl::TextureStruct* inputs[1] = {&texture};
        const ffgl::ProcessOpenGLStruct frame{1, inputs, session_->output().id()};
        EXPECT_EQ(RawPointer(ffgl::kProcessOpenGL, &frame, instance_), ffgl::kFail);
        const std::vector<std::string> problems = session_->TakeProblems();
        EXPECT_TRUE(problems.empty()) << Join(problems);
        EXPECT_EQ(session_->ReadOutput().rgba, before.rgba) << "the host framebuffer was drawn into";
    }
    EXPECT_FALSE(glIsTexture(neverBound)) << "the frame made a texture of a name the host only reserved";

    for (const Case& c : cases) glDeleteTextures(1, &c.name);
    ExpectStillWorks();
}

// A frame sent from a second context that shares nothing with the instance's:
// its names there are other objects or none. Whatever the texture record
// names, the frame fails and leaves that context as it was.
TEST_F(HostBoundaryTest, FrameFromAnotherContextIsRefused) {
    std::string error;
    std::unique_ptr<host::GLContext> other = host::GLContext::Create(&error);
    ASSERT_TRUE(other) << error;
    {
        host::HostFramebuffer framebuffer;
        ASSERT_TRUE(framebuffer.Create(64, 36, host::PixelFormat::kRGBA8));
        host::InputTexture own;  // a 2D texture of the other context
        ASSERT_TRUE(own.Upload(SolidPicture(64, 36, 10, 200, 30, 255)));
        framebuffer.Bind();
        framebuffer.Clear(0.25f, 0.5f, 0.75f, 1.0f);
        const host::Image before = framebuffer.ReadRGBA8();
        for (ffgl::TextureStruct* texture : {own.recordPointer(), session_->input().recordPointer()}) {
            SCOPED_TRACE("texture " + std::to_string(texture->handle));
            ffgl::TextureStruct* inputs[1] = {texture};
            const ffgl::ProcessOpenGLStruct frame{1, inputs, framebuffer.id()};
            EXPECT_EQ(host::ResultBits(plugin_->Call(ffgl::kProcessOpenGL, ffgl::MixedPointer(&frame), instance_)),
                      ffgl::kFail);
            const std::vector<std::string> problems = session_->TakeProblems();
            EXPECT_TRUE(problems.empty()) << Join(problems);
            EXPECT_EQ(framebuffer.ReadRGBA8().rgba, before.rgba) << "the other context's framebuffer was drawn into";
        }
    }
    other.reset();
    ASSERT_TRUE(session_->context().MakeCurrent());
    ExpectStillWorks();
}

// A viewport far out of proportion asks for a field grid taller than any
// texture the driver makes (1 x 6000 gives 480 x 2,880,000): the frame fails
// without a GL error, and the instance renders again at a sane size.
TEST_F(HostBoundaryTest, ViewportBeyondTheDriversTextureSizeFailsCleanly) {
    // After this frame LeakSanitizer's exit-time tracer dies of a signal inside
    // the driver's threads ("Tracer caught signal 11"), every time under ctest;
    // the plain build and the DLL under Wine run it.
#if defined(ZYLI_SANITIZED_BUILD)
    GTEST_SKIP() << "LeakSanitizer's tracer cannot stop the driver's threads after this frame";
#endif
    const ffgl::ViewportStruct sliver{0, 0, 1, 6000};
    EXPECT_EQ(RawPointer(ffgl::kResize, &sliver, instance_) & 0xFFFFFFFFu, ffgl::kSuccess);
    EXPECT_FALSE(session_->RenderFrame(0.2));
    const ffgl::ViewportStruct sane{0, 0, 64, 36};
    EXPECT_EQ(RawPointer(ffgl::kResize, &sane, instance_) & 0xFFFFFFFFu, ffgl::kSuccess);
    ExpectStillWorks();
}

TEST_F(HostBoundaryTest, InstanceLifecycle) {
    // Defaults are in place before any frame, and the display text is the
    // value printed with "%f".
    ExpectAllDefaults(instance_);
    ASSERT_TRUE(plugin_->SetParameter(instance_, kGlow, 0.25f));
    char printed[32];
    std::snprintf(printed, sizeof printed, "%f", 0.25f);
    const char* display = plugin_->ParameterDisplay(instance_, kGlow);
    ASSERT_NE(display, nullptr);
    EXPECT_STREQ(display, printed);

    EXPECT_TRUE(plugin_->Connect(instance_));
    EXPECT_TRUE(plugin_->SetSampleRate(instance_, 48000));
    EXPECT_TRUE(plugin_->ParameterEventCount(instance_).has_value());
    EXPECT_TRUE(session_->RenderFrame(0.0));
    EXPECT_TRUE(plugin_->Disconnect(instance_));
    EXPECT_TRUE(session_->RenderFrame(1.0 / 60.0)) << "a frame after disconnect connects again";

    // A new size: the next frame fills the new framebuffer.
    ASSERT_TRUE(session_->Resize(48, 32));
    EXPECT_TRUE(session_->RenderFrame(2.0 / 60.0));
    EXPECT_EQ(session_->ReadOutput().width, 48);

    // An instance that never rendered goes away cleanly.
    const Instance idle = session_->AddInstance();
    ASSERT_NE(idle, nullptr);
    EXPECT_NE(idle, instance_);
    ExpectAllDefaults(idle);
    EXPECT_TRUE(session_->RemoveInstance(idle));

    // De-initialising drops only the prototype: the live instance renders on,
    // and a fresh initialise answers metadata again.
    EXPECT_TRUE(plugin_->Deinitialise());
    EXPECT_TRUE(plugin_->Initialise());
    EXPECT_EQ(plugin_->ParameterCount(), kParameterCount);
    EXPECT_TRUE(session_->RenderFrame(3.0 / 60.0));
}

TEST_F(HostBoundaryTest, TwoInstancesKeepTheirOwnState) {
    const Instance second = session_->AddInstance();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, instance_);

    // The first shows only its input (Mix 0), the second the full effect.
    ASSERT_TRUE(plugin_->SetParameter(instance_, kMix, 0.0f));
    ASSERT_TRUE(plugin_->SetParameter(second, kGlow, 0.9f));
    EXPECT_EQ(plugin_->GetParameter(second, kMix), std::optional<float>(1.0f));
    EXPECT_EQ(plugin_->GetParameter(instance_, kGlow), std::optional<float>(0.8f));

    const uint8_t input[4] = {200, 100, 50, 255};
    auto countDiffering = [&](const host::Image& image) {
        int differing = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(image.Pixel(x, y)[c]) - int(input[c])) > 2) {
                        ++differing;
                        break;
                    }
        return differing;
    };

    for (int frame = 0; frame < 2; ++frame) {
        const double time = frame / 60.0;
        ASSERT_TRUE(session_->RenderFrame(time, {}, instance_));
        EXPECT_EQ(countDiffering(session_->ReadOutput()), 0) << "Mix 0 passes a flat opaque input through";
        ASSERT_TRUE(session_->RenderFrame(time, {}, second));
        EXPECT_GT(countDiffering(session_->ReadOutput()), 64 * 36 / 10) << "Mix 1 draws the LED border";
    }

    // Removing the first leaves the second whole.
    EXPECT_TRUE(session_->RemoveInstance(instance_));
    instance_ = second;
    EXPECT_EQ(plugin_->GetParameter(second, kGlow), std::optional<float>(0.9f));
    ASSERT_TRUE(session_->RenderFrame(2.0 / 60.0, {}, second));
    EXPECT_GT(countDiffering(session_->ReadOutput()), 64 * 36 / 10);
}

}  // namespace
