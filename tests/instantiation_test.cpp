// Instantiation that cannot succeed: a driver without an entry point the
// plug-in needs, or a program that does not compile. The host gets failure
// and no instance, nothing the plug-in made stays alive, and the GL state is
// as the host left it.
#include "host/gl_api.h"
#include "host/gl_context.h"
#include "host/gl_contract.h"
#include "host/host_framebuffer.h"
#include "host/plugin.h"
#include "tests/support/gl_objects.h"
#include "effects/led_frame/led_frame_shader.h"
#include "tests/support/shader_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using testsupport::GLObjects;

class InstantiationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        context_ = host::GLContext::Create(&error);
        ASSERT_TRUE(context_) << error;
        ASSERT_TRUE(framebuffer_.Create(64, 36, host::PixelFormat::kRGBA8));
        framebuffer_.Bind();
        plugin_ = host::Plugin::Load(ZYLI_PLUGIN_PATH, &error);
        ASSERT_TRUE(plugin_) << error;
        ASSERT_TRUE(plugin_->Initialise());
        checker_ = std::make_unique<host::ContractChecker>();
        checker_->RememberHostState();
        before_ = GLObjects::Snapshot();
    }

    // Instantiates; expects failure, nothing left alive and the contract held.
    void ExpectRefused(const std::string& why) {
        SCOPED_TRACE(why);
        EXPECT_EQ(plugin_->Instantiate({0, 0, 64, 36}), nullptr);
        std::vector<std::string> violations;
        checker_->Check("instantiate (18)", &violations);
        EXPECT_TRUE(violations.empty()) << violations.front();
        EXPECT_EQ(GLObjects::Snapshot().Beyond(before_), "") << "left alive by the failed instantiation";
        while (glGetError() != GL_NO_ERROR) ADD_FAILURE() << "GL error after the failed instantiation";
    }

    std::unique_ptr<host::GLContext> context_;
    host::HostFramebuffer framebuffer_;
    std::unique_ptr<host::Plugin> plugin_;
    std::unique_ptr<host::ContractChecker> checker_;
    GLObjects before_;
};

TEST_F(InstantiationTest, MissingEntryPointFailsThisAndEveryLaterInstantiation) {
    {
        testsupport::ScopedMissingEntryPoint missing("glGenVertexArrays");
        ExpectRefused("driver without glGenVertexArrays");
    }
    // The entry points are loaded once per process: the answer stays.
    ExpectRefused("the same process, the driver unchanged since");
    EXPECT_EQ(plugin_->ParameterCount(), 22u) << "metadata needs no GL and still answers";
}

TEST_F(InstantiationTest, AProgramThatDoesNotCompileFailsInstantiation) {
    struct Case {
        const char* marker;
        const char* what;
    } cases[] = {
        {"fxMainZyl", "the effect's main program"},
        {"uniform float maskMode;", "the mask extraction, the first framework program"},
        {"uniform float inertia;  // Inertia", "the inertia low-pass"},
        {"uniform float rise;", "the limit on the shift's slope, the last framework program"},
    };
    for (const Case& c : cases) {
        testsupport::ScopedFailingShaderSource failing(c.marker);
        ExpectRefused(c.what);
        EXPECT_GE(failing.refused(), 1) << c.what << ": marker not found in any source";
    }
    // With the driver healthy again the same library instantiates.
    host::Instance instance = plugin_->Instantiate({0, 0, 64, 36});
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(plugin_->Deinstantiate(instance));
    EXPECT_EQ(GLObjects::Snapshot().Beyond(before_), "");
}

// The driver's message points into the piece of the assembled text where the
// error is: a line of the effect's own text reads as "effect line N".
TEST_F(InstantiationTest, CompileErrorNamesTheEffectLine) {
    const std::string effect = fx::kLEDFrameFS;
    const std::string marker = "float glow = exp( 30.0 * outside )";
    const size_t at = effect.find(marker);
    ASSERT_NE(at, std::string::npos);
    const long line = 1 + std::count(effect.begin(), effect.begin() + long(at), '\n');

    testing::internal::CaptureStdout();
    {
        testsupport::ScopedFailingShaderSource failing(marker, "float glow = noSuchName");
        ExpectRefused("an effect line that does not compile");
        EXPECT_EQ(failing.refused(), 1);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    const size_t error = log.find("noSuchName");
    ASSERT_NE(error, std::string::npos) << log;
    const size_t lineStart = log.rfind('\n', error) == std::string::npos ? 0 : log.rfind('\n', error) + 1;
    const std::string message = log.substr(lineStart, log.find('\n', error) - lineStart);
    EXPECT_NE(message.find("effect line " + std::to_string(line) + "("), std::string::npos) << log;
}

// A program whose stages compile but do not link fails the same way, and
// the driver's link message reaches the log: here a function declared and
// called but never defined.
TEST_F(InstantiationTest, LinkErrorReachesTheLog) {
    const std::string marker = "vec3 hueRGB( float h, float sat ) { return hsv2rgb( vec3( fract( h ), sat, 1.0 ) ); }";
    ASSERT_NE(std::string(fx::kLEDFrameFS).find(marker), std::string::npos);
    testing::internal::CaptureStdout();
    {
        testsupport::ScopedFailingShaderSource failing(
            marker, "float neverDefined( float h );\nvec3 hueRGB( float h, float sat ) { return vec3( neverDefined( h ) ); }");
        ExpectRefused("a main program that does not link");
        EXPECT_GE(failing.refused(), 1);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("neverDefined"), std::string::npos) << log;
}

}  // namespace
