// The physics field through the real pipeline: a cut-out figure that moves
// and stops drives the body velocity and the damped spring, read back with
// bodyVel and inertiaD; the wrapper's displacement, read back by the probe
// that keeps generic inertia on, follows the nine-tap low-pass of the spring
// either in place or from the inertia field for big outputs.
#include "effects/led_frame_shader.h"
#include "framework/shader_assembly.h"
#include "host/gl_context.h"
#include "platform/shader_header.h"
#include "shaders/field_shaders.h"
#include "shaders/pass_shaders.h"
#include "tests/support/effect_text.h"
#include "tests/support/field_model.h"
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"
#include "tests/support/shader_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::InertiaProbe;
using testsupport::Probe;
using testsupport::ProbeSession;

// A cut-out disc (straight colour 0.9, 0.6, 0.3) on transparency, its edge
// antialiased by 4 x 4 samples per pixel so it can move by parts of a pixel.
host::Image Disc(int width, int height, double cx, double cy, double radius) {
    host::Image picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (std::fabs(y + 0.5 - cy) > radius + 1.0 || std::fabs(x + 0.5 - cx) > radius + 1.0) continue;
            int inside = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const double dx = x + (i + 0.5) / 4.0 - cx, dy = y + (j + 0.5) / 4.0 - cy;
                    inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
                }
            testsupport::PutPixel(picture, x, y, 0.9f, 0.6f, 0.3f, static_cast<float>(inside) / 16.0f);
        }
    return picture;
}

class PhysicsFieldTest : public testsupport::ProbeTest {
protected:
    void Open(const char* plugin, int width, int height) {
        OpenProbe(plugin, width, height);
        if (!probe_) return;
        probe_->Set("Scope", 1.0f);  // Person, alpha: the disc is the body
        probe_->Set("Edge_Smooth", 0.0f);
    }
};

// Means over the field texels within `radius` texels of (cx, cy).
struct DiscMeans {
    double vx = 0, vy = 0, dx = 0, dy = 0;
};

DiscMeans MeansInside(const testsupport::Pixels& out, double cx, double cy, double radius) {
    DiscMeans m;
    int n = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const double ex = x + 0.5 - cx, ey = y + 0.5 - cy;
            if (ex * ex + ey * ey > radius * radius) continue;
            const testsupport::Rgba p = out.At(x, y);
            m.vx += p[0], m.vy += p[1], m.dx += p[2], m.dy += p[3];
            ++n;
        }
    if (n) m.vx /= n, m.vy /= n, m.dx /= n, m.dy /= n;
    return m;
}

// The figure moves right at 1 input pixel (half a field texel, 1/16 uv per
// second) per 60 Hz frame for one second, then stands still.
TEST_F(PhysicsFieldTest, MovingFigureGetsItsVelocityAndASpringThatLagsThenOvershoots) {
    Open(ZYLI_PROBE_PLUGIN_PATH, 480, 64);
    probe_->SetProbe(Probe::kPhysics);
    const double speed = 60.0 / 960.0;  // uv per second
    const int moving = 60, still = 100;
    double cx = 200.0;  // input pixels; the field grid is half that
    std::vector<DiscMeans> body, front;
    for (int frame = 1; frame <= moving + still; ++frame) {
        if (frame > 1 && frame <= moving + 1) cx += 1.0;
        ASSERT_TRUE(probe_->Frame(Disc(960, 128, cx, 64.0, 40.0)));
        const testsupport::Pixels out = probe_->Read();
        body.push_back(MeansInside(out, cx / 2.0, 32.0, 16.0));         // the disc has radius 20 texels
        front.push_back(MeansInside(out, cx / 2.0 + 17.0, 32.0, 2.0));  // just inside its leading edge
        if (frame <= 2) {
            for (float v : out.rgba) ASSERT_EQ(v, 0.0f) << "warm-up frame " << frame << " writes nothing";
        }
    }
    auto at = [&](int frame) { return body[size_t(frame - 1)]; };

    // Moving: velocity to the right, none up or down; the flow at the
    // leading edge close to the true speed, the interior filled in by the
    // neighbours at a lower, decaying share of it.
    for (int frame = moving - 19; frame <= moving + 1; ++frame) {
        EXPECT_GT(at(frame).vx, 0.25 * speed) << "frame " << frame;
        EXPECT_LT(at(frame).vx, 1.2 * speed) << "frame " << frame;
        EXPECT_LT(std::fabs(at(frame).vy), 0.02 * at(frame).vx) << "frame " << frame;
        EXPECT_GT(front[size_t(frame - 1)].vx, 0.5 * speed) << "frame " << frame;
        EXPECT_LT(front[size_t(frame - 1)].vx, 1.2 * speed) << "frame " << frame;
    }

    // Starting: the spring lags, pointing left, against the motion.
    double leftmost = 0.0;
    for (int frame = 3; frame <= 15; ++frame) {
        EXPECT_LE(at(frame).dx, 0.0) << "frame " << frame;
        leftmost = std::min(leftmost, at(frame).dx);
    }
    EXPECT_LT(leftmost, -0.002);

    // Stopping: the velocity dies away, the spring overshoots to the right,
    // then rings down through zero and back.
    const int stop = moving + 2;  // first frame at rest
    double rightmost = 0.0;
    for (int frame = stop; frame < stop + 30; ++frame) rightmost = std::max(rightmost, at(frame).dx);
    EXPECT_GT(rightmost, 0.002);
    EXPECT_GT(rightmost, 2.0 * at(stop - 1).dx) << "beyond where it was while moving";
    int signChanges = 0;
    for (int frame = stop + 1; frame <= moving + still; ++frame)
        if ((at(frame).dx > 0) != (at(frame - 1).dx > 0)) ++signChanges;
    EXPECT_GE(signChanges, 2) << "rings";
    double late = 0.0;
    for (int frame = moving + still - 29; frame <= moving + still; ++frame)
        late = std::max(late, std::fabs(at(frame).dx));
    EXPECT_LT(late, 0.1 * rightmost) << "and settles";
    EXPECT_LT(at(moving + still).vx, 0.05 * speed);
}

// Swung to and fro at the spring's own 1.6 Hz, the figure would drive the
// displacement past 0.08 uv; the clamp holds it there.
TEST_F(PhysicsFieldTest, SpringNeverGoesBeyondItsBound) {
    Open(ZYLI_PROBE_PLUGIN_PATH, 480, 64);
    probe_->SetProbe(Probe::kPhysics);
    float largest = 0.0f;
    for (int frame = 1; frame <= 40; ++frame) {
        const double cx = 300.0 + 40.0 * std::sin(6.2831853 * 1.6 * frame / 60.0);
        ASSERT_TRUE(probe_->Frame(Disc(960, 128, cx, 64.0, 40.0)));
        const testsupport::Pixels out = probe_->Read();
        for (size_t i = 0; i < out.rgba.size(); i += 4)
            largest = std::max({largest, std::fabs(out.rgba[i + 2]), std::fabs(out.rgba[i + 3])});
    }
    EXPECT_LE(largest, 0.08f);
    EXPECT_GT(largest, 0.079f) << "the drive reaches the bound";
}

// The spring displacement field as the probe read it: rg of a frame whose
// pixels are the field texels. Samples are bilinear and clamp to the edge.
struct SpringField {
    testsupport::Pixels texels;

    double Sample(double u, double v, int channel) const {
        const double x = std::clamp(u, 0.0, 1.0) * texels.width - 0.5;
        const double y = std::clamp(v, 0.0, 1.0) * texels.height - 0.5;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        auto texel = [&](int tx, int ty) {
            tx = std::clamp(tx, 0, texels.width - 1);
            ty = std::clamp(ty, 0, texels.height - 1);
            return static_cast<double>(texels.At(tx, ty)[size_t(channel)]);
        };
        return (texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx) * (1 - fy) +
               (texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx) * fy;
    }

    // Nine taps on a golden-angle spiral over a disc of 0.04 picture heights.
    std::array<double, 2> LowPass(double u, double v, double heightOverWidth) const {
        std::array<double, 2> sum{0.0, 0.0};
        for (int k = 0; k < 9; ++k) {
            const double angle = 2.39996 * k, rr = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0);
            const double ou = std::cos(angle) * rr * heightOverWidth, ov = std::sin(angle) * rr;
            const double w = k == 0 ? 2.0 : 1.0;
            for (int c = 0; c < 2; ++c) sum[size_t(c)] += w * Sample(u + ou, v + ov, c);
        }
        return {sum[0] / 10.0, sum[1] / 10.0};
    }
};

// What the wrapper makes of a low-passed displacement: clamped to 0.02 uv,
// faded in above 0.0015 uv, scaled by Inertia, against the sampling position.
std::array<double, 2> WrapperShift(std::array<double, 2> dm, double inertia) {
    const double dl = std::hypot(dm[0], dm[1]);
    const double fade = testsupport::Smoothstep(0.0015f, 0.005f, static_cast<float>(dl));
    const double scale = (dl > 0.02 ? 0.02 / dl : 1.0) * fade;
    return {-dm[0] * scale * inertia, -dm[1] * scale * inertia};
}

void Swing(ProbeSession& probe, int frames, int width, int height) {
    for (int frame = 1; frame <= frames; ++frame) {
        const double cx = width * 0.3 + width * 0.04 * std::sin(6.2831853 * 1.6 * frame / 60.0);
        ASSERT_TRUE(probe.Frame(Disc(width, height, cx, height * 0.5, height * 0.3)));
    }
}

TEST_F(PhysicsFieldTest, WrapperDisplacesTheEffectByTheLowPassedSpringScaledByInertia) {
    for (float inertia : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        Open(ZYLI_PROBE_INERTIA_PLUGIN_PATH, 480, 64);
        probe_->SetProbe(InertiaProbe::kDisplacement);
        probe_->Set("Inertia", inertia);
        Swing(*probe_, 30, 960, 128);
        const testsupport::Pixels out = probe_->Read();
        double largestShift = 0.0;
        int misses = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const testsupport::Rgba p = out.At(x, y);
                if (inertia == 0.0f) {
                    ASSERT_EQ(p[0], 0.0f) << "no drive, no spring: (" << x << ", " << y << ")";
                    ASSERT_EQ(p[1], 0.0f);
                    ASSERT_EQ(p[2], 0.0f) << "and no displacement";
                    ASSERT_EQ(p[3], 0.0f);
                    continue;
                }
                const SpringField spring{out};
                const std::array<double, 2> want = WrapperShift(
                    spring.LowPass((x + 0.5) / out.width, (y + 0.5) / out.height, 64.0 / 480.0), inertia);
                largestShift = std::max(largestShift, static_cast<double>(std::hypot(p[2], p[3])));
                if ((std::fabs(p[2] - want[0]) > 3e-4 || std::fabs(p[3] - want[1]) > 3e-4) && ++misses <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): shift (" << p[2] << ", " << p[3] << "), want ("
                                  << want[0] << ", " << want[1] << ")";
            }
        EXPECT_EQ(misses, 0);
        if (inertia > 0.0f) {
            EXPECT_LE(largestShift, 0.02 * inertia + 1e-4) << "clamped";
            EXPECT_GT(largestShift, 0.01 * inertia) << "the swing displaces the effect";
        }
        CloseProbe();
    }
}

// Above 4,000,000 render pixels the low-pass is made once per frame on the
// field grid (kInertiaFS) and the wrapper reads it between its texels; at or
// below it the wrapper takes the nine taps itself. Each output below sees the
// same swing as a small reference run on the same field grid, so the spring
// field read from that run predicts it.
class BigOutputTest : public PhysicsFieldTest {
protected:
    // The reference spring field for a viewport with `height / width` aspect.
    SpringField Reference(int gridHeight) {
        Open(ZYLI_PROBE_INERTIA_PLUGIN_PATH, 480, gridHeight);
        probe_->SetProbe(InertiaProbe::kDisplacement);
        Swing(*probe_, kFrames, 960, 2 * gridHeight);
        SpringField spring{probe_->Read()};
        CloseProbe();
        return spring;
    }

    void CheckDisplacement(const SpringField& spring, int width, int height, bool big) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const int gridWidth = spring.texels.width, gridHeight = spring.texels.height;
        const double aspect = static_cast<double>(height) / width;
        Open(ZYLI_PROBE_INERTIA_PLUGIN_PATH, width, height);
        probe_->Set("Render_Scale", 1.0f);  // "Full": the render size is the viewport
        probe_->SetProbe(InertiaProbe::kPre);
        Swing(*probe_, 1, 960, 2 * gridHeight);
        EXPECT_EQ(probe_->Read().At(width / 2, height / 2)[0], big ? 1.0f : 0.0f) << "fxInertiaPre";
        probe_->SetProbe(InertiaProbe::kDisplacement);
        for (int frame = 2; frame <= kFrames; ++frame) {
            const double cx = 960 * 0.3 + 960 * 0.04 * std::sin(6.2831853 * 1.6 * frame / 60.0);
            ASSERT_TRUE(probe_->Frame(Disc(960, 2 * gridHeight, cx, gridHeight, 0.6 * gridHeight)));
        }
        const testsupport::Pixels out = probe_->Read();
        CloseProbe();

        // The inertia field: the low-pass at each texel centre, kept in half floats.
        testsupport::Pixels lowPassed{gridWidth, gridHeight, std::vector<float>(size_t(gridWidth) * gridHeight * 4)};
        if (big)
            for (int j = 0; j < gridHeight; ++j)
                for (int i = 0; i < gridWidth; ++i) {
                    const std::array<double, 2> dm =
                        spring.LowPass((i + 0.5) / gridWidth, (j + 0.5) / gridHeight, aspect);
                    lowPassed.rgba[(size_t(j) * gridWidth + size_t(i)) * 4] = static_cast<float>(dm[0]);
                    lowPassed.rgba[(size_t(j) * gridWidth + size_t(i)) * 4 + 1] = static_cast<float>(dm[1]);
                }
        const SpringField inertiaField{lowPassed};

        double largest = 0.0;
        int misses = 0;
        for (int y = 10; y < height; y += 20)
            for (int x = 10; x < width; x += 20) {
                const double u = (x + 0.5) / width, v = (y + 0.5) / height;
                const std::array<double, 2> dm =
                    big ? std::array<double, 2>{inertiaField.Sample(u, v, 0), inertiaField.Sample(u, v, 1)}
                        : spring.LowPass(u, v, aspect);
                const std::array<double, 2> want = WrapperShift(dm, 1.0);
                const testsupport::Rgba got = out.At(x, y);
                largest = std::max(largest, std::hypot(want[0], want[1]));
                if ((std::fabs(got[2] - want[0]) > 3e-4 || std::fabs(got[3] - want[1]) > 3e-4) && ++misses <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): shift (" << got[2] << ", " << got[3]
                                  << "), want (" << want[0] << ", " << want[1] << ")";
            }
        EXPECT_EQ(misses, 0);
        EXPECT_GT(largest, 0.005) << "the swing displaces the effect";
    }

    static constexpr int kFrames = 12;
};

// 2000 x 2000 is exactly 4,000,000 pixels (not big); 2001 x 2000 is. Both have a 480 x 480 grid.
TEST_F(BigOutputTest, BigOutputsReadTheLowPassFromTheInertiaField) {
    const SpringField spring = Reference(480);
    CheckDisplacement(spring, 2000, 2000, false);
    CheckDisplacement(spring, 2001, 2000, true);
}

// A wide big output (grid 480 x 132): the low-pass disc is round on the
// picture, so its taps reach 0.275 as far across the field as up it.
TEST_F(BigOutputTest, WideBigOutputsScaleTheLowPassAcrossByTheViewportAspect) {
    const SpringField spring = Reference(132);
    CheckDisplacement(spring, 4000, 1100, true);
}

// Rounded to the nearest half float, as a GL_RGBA16F target keeps it.
float ToHalf(float x) {
    if (std::fabs(x) < 6.103515625e-5f) return std::nearbyint(x * 16777216.0f) / 16777216.0f;
    int e = 0;
    const float m = std::frexp(x, &e);
    return std::ldexp(std::nearbyint(std::ldexp(m, 11)), e - 11);
}

// The LED Frame picture with the low-pass made once per frame on the field
// grid matches the picture with the nine taps taken per output pixel: all but
// a few channels within 1/255, none far off. The spring fields come from a figure swinging for 120
// frames; both pictures are drawn from the same field with the real shaders.
TEST_F(PhysicsFieldTest, LowPassOnTheFieldGridKeepsThePictureOfTheTapsPerPixel) {
    constexpr int kGridW = 480, kGridH = 270, kW = 640, kH = 360;
    std::vector<testsupport::Pixels> springs;
    Open(ZYLI_PROBE_INERTIA_PLUGIN_PATH, kGridW, kGridH);
    probe_->SetProbe(InertiaProbe::kDisplacement);
    for (int frame = 1; frame <= 120; ++frame) {
        // sways, then runs right and stops at frame 80
        const double run = std::min(frame, 80) * 3.0;
        const double cx = 300 + 960 * 0.04 * std::sin(6.2831853 * 1.6 * frame / 60.0) + run;
        ASSERT_TRUE(probe_->Frame(Disc(960, 540, cx, 270, 160)));
        if (frame % 8 == 0) springs.push_back(probe_->Read());
    }
    CloseProbe();

    std::string error;
    auto context = host::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    const std::string text = fx::AssembleMainText(fx::kLEDFrameFS, {true, true, true, false});
    probe::ShaderProbe taps(testsupport::EffectFragment(text), kW, kH, ffglex::kEffectVertexShader);
    probe::ShaderProbe fast(testsupport::EffectFragment(text), kW, kH, ffglex::kEffectVertexShader);
    probe::ShaderProbe lowPass(fx::kInertiaFS, kGridW, kGridH, fx::kPassVS);
    ASSERT_TRUE(taps.ok() && fast.ok() && lowPass.ok()) << taps.log() << fast.log() << lowPass.log();

    // Smooth colour with detail in both directions, a transparent corner.
    std::vector<float> picture(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float* p = &picture[(size_t(y) * kW + size_t(x)) * 4];
            p[3] = x < 60 && y < 60 ? 0.0f : 1.0f;
            p[0] = p[3] * (0.5f + 0.5f * std::sin(x * 0.21f));
            p[1] = p[3] * (0.5f + 0.5f * std::sin(y * 0.17f + x * 0.05f));
            p[2] = p[3] * 0.4f;
        }
    probe::FloatTexture input(kW, kH, picture, GL_LINEAR);
    for (probe::ShaderProbe* p : {&taps, &fast}) {
        for (size_t i = 0; i < 22; ++i) p->SetFloat(testsupport::kParameterNames[i], 0.0f);
        const std::pair<const char*, float> params[] = {{"Frame", 0.12f}, {"Size", 14.0f}, {"Glow", 0.8f},
                                                        {"Hue", 0.1f},    {"Saturation", 0.3f}, {"Mix", 1.0f},
                                                        {"Inertia", 2.0f}};
        for (const auto& v : params) p->SetFloat(v.first, v.second);
        p->SetVec2("maxUV", 1.0f, 1.0f);
        p->SetVec2("resolution", float(kW), float(kH));
        p->SetVec2("fieldTexel", 1.0f / kGridW, 1.0f / kGridH);
        p->SetFloat("time", 2.5f);
        p->SetFloat("fxInertiaPre", p == &fast ? 1.0f : 0.0f);
        p->BindTexture("inputTexture", 0, input.id());
    }
    lowPass.SetFloat("aspYX", float(kH) / float(kW));

    double largestShift = 0.0, largestDiff = 0.0;
    size_t over = 0, total = 0;
    for (const testsupport::Pixels& spring : springs) {
        std::vector<float> phys(spring.rgba.size(), 0.0f);
        for (size_t i = 0; i < phys.size(); i += 4) {
            phys[i + 2] = spring.rgba[i];
            phys[i + 3] = spring.rgba[i + 1];
            largestShift = std::max(largestShift, std::hypot(double(spring.rgba[i]), double(spring.rgba[i + 1])));
        }
        probe::FloatTexture physField(kGridW, kGridH, phys, GL_LINEAR);
        lowPass.BindTexture("physTex", 0, physField.id());
        std::vector<float> low = lowPass.Run();
        for (float& v : low) v = ToHalf(v);
        probe::FloatTexture inertiaField(kGridW, kGridH, low, GL_LINEAR);
        taps.BindTexture("physField", 5, physField.id());
        fast.BindTexture("physField", 5, physField.id());
        fast.BindTexture("inertiaField", 15, inertiaField.id());
        const std::vector<float> want = taps.Run(), got = fast.Run();
        for (size_t i = 0; i < want.size(); ++i) {
            largestDiff = std::max(largestDiff, double(std::fabs(want[i] - got[i])));
            if (std::fabs(want[i] - got[i]) > 1.0 / 255.0) ++over;
        }
        total += want.size();
    }
    // Filtering on the grid and then interpolating is not quite interpolating
    // and then filtering: the sharp LED edges move by a sliver of a pixel.
    EXPECT_LE(double(over) / double(total), 1e-3) << over << " of " << total << " channels beyond 1/255";
    EXPECT_LE(largestDiff * 255.0, 8.0);
    EXPECT_GT(largestShift, 0.01) << "the figure drives the spring";
}

}  // namespace
