// The physics step as the plug-in draws it (the signal taps once per field
// texel, then one draw into both pairs) against the straightforward two-draw
// form, on the same inputs, frame after frame: a figure that stands on the
// bottom edge of the picture moves, stops and moves back, so the flow window
// sees moving edges inside the grid and at its border. After each frame the
// test reads the plug-in's own textures: the mask field it used, the previous
// sides of both pairs it read and the next sides it wrote.
#include "host/gl_api.h"
#include "host/session.h"
#include "shaders/pass_shaders.h"
#include "tests/support/gl_objects.h"
#include "tests/support/shader_probe.h"
#include "tests/support/two_draw_physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 480, kHeight = 270;  // the field grid is 480 texels wide at any size
constexpr int kGridWidth = 480, kGridHeight = 270;

// A soft figure: a disc for the head over a body that runs off the bottom
// edge, both cut out of transparency, with a luma ramp inside.
host::Image Figure(double cx) {
    host::Image picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double head = 30.0 - std::hypot(x + 0.5 - cx, y + 0.5 - 190.0);
            const double body = std::min(50.0 - std::fabs(x + 0.5 - cx), 150.0 - (y + 0.5));
            const double alpha = std::clamp(std::max(head, body) / 3.0 + 0.5, 0.0, 1.0);
            const double shade = 0.3 + 0.6 * (y + 0.5) / kHeight;
            uint8_t* p = &picture.rgba[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = uint8_t(std::lround(255.0 * alpha * shade));  // premultiplied
            p[1] = uint8_t(std::lround(255.0 * alpha * 0.5));
            p[2] = uint8_t(std::lround(255.0 * alpha * (1.0 - shade)));
            p[3] = uint8_t(std::lround(255.0 * alpha));
        }
    return picture;
}

// Where the figure stands in frame n: walks right, stands, runs back left.
double FigureX(int n) {
    if (n < 50) return 150.0 + 2.0 * n;
    if (n < 70) return 250.0;
    return 250.0 - 3.5 * (n - 70);
}

// The reference, drawn as the plug-in draws its passes: the same six vertices
// of two triangles, so every fragment gets the very same `uv` (another split
// of the quad rounds it differently, which moves the linear filter's weights).
class ReferenceStep {
public:
    ReferenceStep() {
        program_ = probe::GLProgram::Link(fx::kPassVS, testsupport::kTwoDrawPhysicsFS, &log_);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kGridWidth, kGridHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const float quad[6][6] = {{-1, -1, 0, 1, 0, 0}, {1, -1, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 1},
                                  {-1, -1, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 1}, {-1, 1, 0, 1, 0, 1}};
        glGenVertexArrays(1, &vertexArray_);
        glBindVertexArray(vertexArray_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<const void*>(16));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~ReferenceStep() {
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &target_);
    }
    ReferenceStep(const ReferenceStep&) = delete;
    ReferenceStep& operator=(const ReferenceStep&) = delete;

    bool ok() const { return static_cast<bool>(program_); }
    const std::string& log() const { return log_; }

    // Both stages of one step from the plug-in's textures; leaves no program,
    // vertex array or framebuffer bound, unit 0 active and empty.
    void Run(GLuint mask, GLuint physics, GLuint spring, float dt, float warm, std::vector<float>* springOut,
             std::vector<float>* physicsOut) const {
        const GLuint program = program_.id();
        glUseProgram(program);
        const GLuint inputs[3] = {mask, physics, spring};
        const char* const samplers[3] = {"fieldTex", "physTex", "physVTex"};
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GL_TEXTURE_2D, inputs[unit]);
            glUniform1i(glGetUniformLocation(program, samplers[unit]), unit);
        }
        glUniform2f(glGetUniformLocation(program, "fieldTexel"), 1.0f / kGridWidth, 1.0f / kGridHeight);
        glUniform1f(glGetUniformLocation(program, "dt"), dt);
        glUniform1f(glGetUniformLocation(program, "warm"), warm);
        glUniform1f(glGetUniformLocation(program, "inertia"), 1.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, kGridWidth, kGridHeight);
        glBindVertexArray(vertexArray_);
        std::vector<float>* outputs[2] = {springOut, physicsOut};
        for (int stage = 0; stage < 2; ++stage) {
            glUniform1f(glGetUniformLocation(program, "stage"), float(stage));
            glDrawArrays(GL_TRIANGLES, 0, 6);
            outputs[stage]->resize(size_t(kGridWidth) * kGridHeight * 4);
            glReadPixels(0, 0, kGridWidth, kGridHeight, GL_RGBA, GL_FLOAT, outputs[stage]->data());
        }
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (int unit = 2; unit >= 0; --unit) {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glUseProgram(0);
    }

private:
    probe::GLProgram program_;
    std::string log_;
    GLuint target_ = 0, framebuffer_ = 0, vertexArray_ = 0, buffer_ = 0;
};

std::vector<float> ReadTexture(GLuint texture) {
    std::vector<float> texels(size_t(kGridWidth) * kGridHeight * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// The plug-in's half-float textures on the field grid, in the order it makes
// them: field, blur, mask field 0 and 1, motion field 0 and 1, physics 0,
// spring 0, inertia field, physics 1, spring 1.
std::vector<GLuint> GridTextures() {
    std::vector<GLuint> found;
    for (uint32_t name : testsupport::GLObjects::Snapshot().textures) {  // ascending: creation order
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w = 0, h = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        if (w == kGridWidth && h == kGridHeight && format == GL_RGBA16F) found.push_back(name);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return found;
}

struct Worst {
    double excess = 0.0;  // largest |fast - reference| beyond the tolerance, 0 when within
    double difference = 0.0, fast = 0.0, reference = 0.0;
    int texel = -1, channel = -1;
};

// Both forms compute the same sums; what differs is rounding. The reference
// takes each window point's gradient from four filtered taps at uv + offsets
// that float rounding moves by up to about 1e-4 texel, the plug-in from one
// tap of exact differences, and the flow solve divides by a small determinant
// along the figure's straight edges, which magnifies that to a few half-float
// steps (the plug-in stores half floats, the reference float32). The step
// then reads the previous state where the flow says the body came from, so
// that rounding also moves where it reads, by a few thousandths of a texel:
// 8 steps (2^-7) of the value plus 2^-13 near 0. A tap off by a texel, a
// border that misses or a wrong scale is off by far more.
Worst Compare(const std::vector<float>& fast, const std::vector<float>& reference) {
    Worst worst;
    for (size_t i = 0; i < fast.size(); ++i) {
        const double d = std::fabs(double(fast[i]) - double(reference[i]));
        const double tolerance = std::fabs(double(reference[i])) * std::ldexp(1.0, -7) + std::ldexp(1.0, -13);
        if (d - tolerance > worst.excess) {
            worst = {d - tolerance, d, fast[i], reference[i], int(i / 4), int(i % 4)};
        }
    }
    return worst;
}

std::string Describe(const Worst& worst) {
    return std::to_string(worst.fast) + " against " + std::to_string(worst.reference) + " at texel (" +
           std::to_string(worst.texel % kGridWidth) + ", " + std::to_string(worst.texel / kGridWidth) +
           ") channel " + std::to_string(worst.channel);
}

// At each host frame rate the reference runs with the step the frame had:
// the first frame's 1/60, then the clock's advance.
TEST(PhysicsStep, OneDrawMatchesTheTwoDrawFormOnTheSameInputsEveryFrame) {
    const struct {
        int rate, frames;
    } cases[] = {{60, 120}, {30, 24}, {120, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " frames/s");
        host::SessionOptions options;
        options.pluginPath = ZYLI_PLUGIN_PATH;
        options.width = kWidth;
        options.height = kHeight;
        std::string error;
        auto session = host::Session::Create(options, &error);
        ASSERT_TRUE(session) << error;
        host::Plugin& plugin = session->plugin();
        const host::Instance instance = session->instance();
        for (uint32_t i = 0; i < plugin.ParameterCount(); ++i) {
            const std::string name = plugin.ParameterName(i);
            if (name == "Scope") plugin.SetParameter(instance, i, 1.0f);        // Person: the figure is the body
            if (name == "Edge_Smooth") plugin.SetParameter(instance, i, 0.0f);  // every frame's field as it is
        }

        const ReferenceStep reference;
        ASSERT_TRUE(reference.ok()) << reference.log();

        std::vector<GLuint> grid;
        int stepsWithMotion = 0;
        for (int n = 1; n <= c.frames; ++n) {
            SCOPED_TRACE("frame " + std::to_string(n));
            ASSERT_TRUE(session->SetInputPicture(Figure(FigureX(n))));
            ASSERT_TRUE(session->RenderFrame(double(n) / c.rate));
            if (grid.empty()) grid = GridTextures();
            // the studio light (16-bit; its slope is 32-bit) comes last
            ASSERT_EQ(grid.size(), 11u) << "the field grid targets as the plug-in makes them";

            // After n frames every pair's latest side is n % 2, the one it read n + 1.
            const int latest = n % 2, previous = latest ^ 1;
            const GLuint mask = grid[2 + size_t(latest)];
            const GLuint physics[2] = {grid[6], grid[8]}, spring[2] = {grid[7], grid[9]};

            std::vector<float> springReference, physicsReference;
            const float dt = n == 1 ? 1.0f / 60.0f : float(1.0 / c.rate);
            reference.Run(mask, physics[previous], spring[previous], dt, n >= 3 ? 1.0f : 0.0f, &springReference,
                          &physicsReference);
            session->BindHostState();

            const std::vector<float> springFast = ReadTexture(spring[latest]);
            const std::vector<float> physicsFast = ReadTexture(physics[latest]);
            const Worst springWorst = Compare(springFast, springReference);
            const Worst physicsWorst = Compare(physicsFast, physicsReference);
            EXPECT_EQ(springWorst.excess, 0.0) << "spring pair " << Describe(springWorst);
            EXPECT_EQ(physicsWorst.excess, 0.0) << "physics pair " << Describe(physicsWorst);
            if (HasFailure()) break;

            double fastest = 0.0;
            for (size_t i = 0; i < physicsReference.size(); i += 4)
                fastest = std::max(fastest, double(std::hypot(physicsReference[i], physicsReference[i + 1])));
            stepsWithMotion += fastest > 0.1 ? 1 : 0;
        }
        // The comparison means something only if the body was tracked moving.
        EXPECT_GT(stepsWithMotion, c.frames / 2);
        session->Close();
        for (const std::string& problem : session->TakeProblems()) ADD_FAILURE() << problem;
        if (HasFailure()) break;
    }
}

}  // namespace
