// The physics field through the real pipeline: a cut-out figure that moves
// and stops drives the body velocity and the damped spring, read back with
// bodyVel and inertiaD; the wrapper's displacement, read back by the probe
// that keeps generic inertia on, is the shift the inertia field holds (the
// low-passed spring, clamped, faded in, scaled by Inertia, its slope limited),
// and moves a figure as one piece.
#include "tests/support/field_model.h"
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::InertiaProbe;
using testsupport::Probe;
using testsupport::ProbeSession;

// A cut-out disc (straight colour 0.9, 0.6, 0.3) on transparency, its edge
// antialiased by 4 x 4 samples per pixel so it can move by parts of a pixel.
// A textured disc carries a pattern of light and dark that moves with it.
host::Image Disc(int width, int height, double cx, double cy, double radius, bool textured = false) {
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
            const double shade =
                textured ? 0.55 + 0.15 * std::sin((x + 0.5 - cx) * 0.15) * std::sin((y + 0.5 - cy) * 0.11) : 1.0;
            testsupport::PutPixel(picture, x, y, static_cast<float>(0.9 * shade), static_cast<float>(0.6 * shade),
                                  static_cast<float>(0.3 * shade), static_cast<float>(inside) / 16.0f);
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

    // The mean over a disc of 0.04 picture heights: 64 taps of equal area on
    // a golden-angle spiral.
    std::array<double, 2> LowPass(double u, double v, double heightOverWidth) const {
        std::array<double, 2> sum{0.0, 0.0};
        for (int k = 0; k < 64; ++k) {
            const double angle = 2.39996 * k, rr = 0.04 * std::sqrt((k + 0.5) / 64.0);
            const double ou = std::cos(angle) * rr * heightOverWidth, ov = std::sin(angle) * rr;
            for (int c = 0; c < 2; ++c)
                sum[size_t(c)] += Sample(std::clamp(u + ou, 0.0, 1.0), std::clamp(v + ov, 0.0, 1.0), c);
        }
        return {sum[0] / 64.0, sum[1] / 64.0};
    }
};

// Rounded to the nearest half float, as a GL_RGBA16F target keeps it.
float ToHalf(float x) {
    if (std::fabs(x) < 6.103515625e-5f) return std::nearbyint(x * 16777216.0f) / 16777216.0f;
    int e = 0;
    const float m = std::frexp(x, &e);
    return std::ldexp(std::nearbyint(std::ldexp(m, 11)), e - 11);
}

// What the wrapper makes of a low-passed displacement: clamped to 0.02 uv,
// faded in above 0.0015 uv, scaled by Inertia, against the sampling position.
std::array<double, 2> WrapperShift(std::array<double, 2> dm, double inertia) {
    const double dl = std::hypot(dm[0], dm[1]);
    const double fade = testsupport::Smoothstep(0.0015f, 0.005f, static_cast<float>(dl));
    const double scale = (dl > 0.02 ? 0.02 / dl : 1.0) * fade;
    return {dm[0] * scale * inertia, dm[1] * scale * inertia};
}

// Each component of a shift, in picture heights, moved towards zero until it
// changes by at most `rise` a texel along a line of `n` texels `stride` apart:
// the largest field of that slope below it where positive, the smallest above
// it where negative.
void LimitSlope(std::vector<float>& rgba, size_t first, int n, size_t stride, double rise) {
    for (size_t c = 0; c < 2; ++c) {
        std::vector<double> f(static_cast<size_t>(n)), g(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) f[size_t(i)] = rgba[(first + size_t(i) * stride) * 4 + c];
        for (int i = 0; i < n; ++i) {
            double low = f[size_t(i)], high = low;
            for (int j = 0; j < n; ++j) {
                low = std::min(low, f[size_t(j)] + rise * std::abs(i - j));
                high = std::max(high, f[size_t(j)] - rise * std::abs(i - j));
            }
            g[size_t(i)] = std::min(std::max(0.0, low), high);
        }
        for (int i = 0; i < n; ++i) rgba[(first + size_t(i) * stride) * 4 + c] = ToHalf(static_cast<float>(g[size_t(i)]));
    }
}

// The inertia field as the plug-in makes it from `spring`: at the texel
// centres of a quarter of the field grid (sides rounded up), the shift the
// wrapper applies from the low-pass, its slope then limited to 0.45 pixels a
// pixel along rows, then columns, in half floats.
SpringField InertiaField(const SpringField& spring, double heightOverWidth, double inertia) {
    const int width = (spring.texels.width + 3) / 4, height = (spring.texels.height + 3) / 4;
    testsupport::Pixels low{width, height, std::vector<float>(size_t(width) * size_t(height) * 4, 0.0f)};
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const std::array<double, 2> shift =
                WrapperShift(spring.LowPass((i + 0.5) / width, (j + 0.5) / height, heightOverWidth), inertia);
            const size_t at = (size_t(j) * size_t(width) + size_t(i)) * 4;
            low.rgba[at] = ToHalf(static_cast<float>(shift[0] / heightOverWidth));  // picture heights
            low.rgba[at + 1] = ToHalf(static_cast<float>(shift[1]));
        }
    for (int j = 0; j < height; ++j) LimitSlope(low.rgba, size_t(j) * size_t(width), width, 1, 0.45 / (width * heightOverWidth));
    for (int i = 0; i < width; ++i) LimitSlope(low.rgba, size_t(i), height, size_t(width), 0.45 / height);
    for (size_t k = 0; k < low.rgba.size(); k += 4) low.rgba[k] = static_cast<float>(low.rgba[k] * heightOverWidth);
    return SpringField{low};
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
        const SpringField low = InertiaField(SpringField{out}, 64.0 / 480.0, inertia);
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
                const double u = (x + 0.5) / out.width, v = (y + 0.5) / out.height;
                const std::array<double, 2> want = {-low.Sample(u, v, 0), -low.Sample(u, v, 1)};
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

// A description's stated switches win over what the text and the names
// would decide: generic inertia on although a comment names inertia, and no
// motion controls although the effect has no Motion_Sens of its own.
TEST_F(PhysicsFieldTest, StatedSwitchesWinOverTheTextAndTheNames) {
    Open(ZYLI_PROBE_STATED_PLUGIN_PATH, 480, 64);
    host::Plugin& plugin = probe_->session().plugin();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < plugin.ParameterCount(); ++i) names.push_back(plugin.ParameterName(i));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Motion_Mode"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Inertia"), 1);
    probe_->SetProbe(InertiaProbe::kDisplacement);
    probe_->Set("Inertia", 2.0f);
    Swing(*probe_, 30, 960, 128);
    const testsupport::Pixels out = probe_->Read();
    double largestShift = 0.0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const testsupport::Rgba p = out.At(x, y);
            largestShift = std::max(largestShift, static_cast<double>(std::hypot(p[2], p[3])));
        }
    EXPECT_GT(largestShift, 0.01) << "the wrapper displaces the effect";
    CloseProbe();
}

// An output wider than its field grid, in a wide shape (grid 480 x 132): the
// low-pass disc is round on the picture, so its taps reach 0.275 as far across
// the field as up it, and the wrapper reads the inertia field between its texels.
TEST_F(PhysicsFieldTest, WideOutputsScaleTheLowPassAcrossByTheViewportAspect) {
    constexpr int kGridHeight = 132, kFrames = 12;
    Open(ZYLI_PROBE_INERTIA_PLUGIN_PATH, 480, kGridHeight);
    probe_->SetProbe(InertiaProbe::kDisplacement);
    Swing(*probe_, kFrames, 960, 2 * kGridHeight);
    const SpringField spring{probe_->Read()};
    CloseProbe();

    constexpr int kWidth = 1200, kHeight = 330;
    Open(ZYLI_PROBE_INERTIA_PLUGIN_PATH, kWidth, kHeight);
    probe_->Set("Render_Scale", 1.0f);  // "Full": the render size is the viewport
    probe_->SetProbe(InertiaProbe::kDisplacement);
    Swing(*probe_, kFrames, 960, 2 * kGridHeight);
    const testsupport::Pixels out = probe_->Read();

    const SpringField low = InertiaField(spring, static_cast<double>(kHeight) / kWidth, 1.0);
    double largest = 0.0;
    int misses = 0;
    for (int y = 5; y < kHeight; y += 10)
        for (int x = 5; x < kWidth; x += 10) {
            const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
            const std::array<double, 2> want = {-low.Sample(u, v, 0), -low.Sample(u, v, 1)};
            const testsupport::Rgba got = out.At(x, y);
            largest = std::max(largest, std::hypot(want[0], want[1]));
            if ((std::fabs(got[2] - want[0]) > 3e-4 || std::fabs(got[3] - want[1]) > 3e-4) && ++misses <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): shift (" << got[2] << ", " << got[3]
                              << "), want (" << want[0] << ", " << want[1] << ")";
        }
    EXPECT_EQ(misses, 0);
    EXPECT_GT(largest, 0.005) << "the swing displaces the effect";
}

// The pixels of a picture covered at least half: how many border a pixel of
// the other kind, how many uncovered pixels the cover encloses (holes), and in
// how many pieces it lies.
struct Coverage {
    int outline = 0, holes = 0, pieces = 0;
};

Coverage CoverageOf(int width, int height, const std::function<float(int, int)>& alpha) {
    std::vector<char> in(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) in[size_t(y) * size_t(width) + size_t(x)] = alpha(x, y) >= 0.5f;
    Coverage c;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const char here = in[size_t(y) * size_t(width) + size_t(x)];
            if ((x + 1 < width && here != in[size_t(y) * size_t(width) + size_t(x) + 1]) ||
                (y + 1 < height && here != in[size_t(y + 1) * size_t(width) + size_t(x)]))
                ++c.outline;
        }
    // Flood fills over 4-neighbours: the uncovered ones from the border, then each piece of cover.
    std::vector<char> seen(in.size(), 0);
    std::vector<size_t> stack;
    auto fill = [&](size_t start, char kind) {
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            const int x = int(i % size_t(width)), y = int(i / size_t(width));
            const size_t next[4] = {x > 0 ? i - 1 : i, x + 1 < width ? i + 1 : i, y > 0 ? i - size_t(width) : i,
                                    y + 1 < height ? i + size_t(width) : i};
            for (size_t n : next)
                if (!seen[n] && in[n] == kind) seen[n] = 1, stack.push_back(n);
        }
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            if (border && !in[i] && !seen[i]) fill(i, 0);
        }
    for (size_t i = 0; i < in.size(); ++i) {
        if (seen[i]) continue;
        if (in[i]) ++c.pieces, fill(i, 1);
        else ++c.holes;
    }
    return c;
}

// A disc with a soft pattern on it slides right, then stops: at 8 pixels a
// frame (0.375 uv per second at 30 frames per second) and at the bundled
// sample's speed, 16 to 24 pixels a frame, in both scopes, each at Inertia 1
// and 2. The wrapper must move the effect as one piece. The displaced picture
// x -> input(x - s(x)) folds or tears where s changes by a pixel or more from
// one pixel to the next, and s reaches 0.02 x Inertia uv (up to 26 pixels
// here): anywhere in the picture, s must change by less than a pixel between
// neighbours. The displaced figure stays one piece without holes, its outline
// within 10 % of its own, and it still lags and overshoots, more at Inertia 2.
struct Slide {
    float scope;       // 0 "Full Frame", 1 "Person"
    double speed;      // pixels a frame
    double overshoot;  // pixels the mean shift passes zero by, at least, after the stop at Inertia 1
};

void PrintTo(const Slide& slide, std::ostream* os) {
    *os << (slide.scope > 0.5f ? "Person" : "Full Frame") << " at " << slide.speed << " px a frame";
}

class SlidingFigureTest : public PhysicsFieldTest, public ::testing::WithParamInterface<Slide> {};

TEST_P(SlidingFigureTest, IsDisplacedAsOnePieceThatLagsAndOvershootsMoreWithInertia) {
    constexpr int kW = 640, kH = 360;
    constexpr double kRadius = 90.0, kCy = 180.0;
    const Slide slide = GetParam();
    const int moving = std::min(30, static_cast<int>(400.0 / slide.speed)), frames = moving + 40;
    double lag[2] = {0.0, 0.0}, overshoot[2] = {0.0, 0.0};
    for (int run = 0; run < 2; ++run) {
        const float inertia = run == 0 ? 1.0f : 2.0f;
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        Open(ZYLI_PROBE_INERTIA_PLUGIN_PATH, kW, kH);
        probe_->Set("Scope", slide.scope);
        probe_->Set("Inertia", inertia);
        probe_->SetStep(1.0 / 30.0);
        double cx = 100.0, largestStep = 0.0, largestShift = 0.0;
        int stepAt = 0;
        for (int frame = 1; frame <= frames; ++frame) {
            if (frame > 1 && frame <= moving + 1) cx += slide.speed;
            // Even frames read the shift, odd ones the displaced figure.
            const bool shifts = frame % 2 == 0;
            probe_->SetProbe(shifts ? InertiaProbe::kDisplacement : InertiaProbe::kDisplacedInput);
            const host::Image input = Disc(kW, kH, cx, kCy, kRadius, true);
            ASSERT_TRUE(probe_->Frame(input));
            const testsupport::Pixels out = probe_->Read();
            if (shifts) {
                double sum = 0.0;
                int n = 0;
                for (int y = 0; y + 1 < kH; ++y)
                    for (int x = 0; x + 1 < kW; ++x) {
                        const testsupport::Rgba p = out.At(x, y);
                        for (const testsupport::Rgba& q : {out.At(x + 1, y), out.At(x, y + 1)}) {
                            const double step = std::hypot(double(q[2] - p[2]) * kW, double(q[3] - p[3]) * kH);
                            if (step > largestStep) largestStep = step, stepAt = frame;
                        }
                        if (std::hypot(x + 0.5 - cx, y + 0.5 - kCy) > kRadius - 30.0) continue;
                        largestShift = std::max(largestShift, std::hypot(double(p[2]) * kW, double(p[3]) * kH));
                        sum += p[2] * kW;
                        ++n;
                    }
                const double mean = sum / n;  // pixels; > 0 samples ahead of the motion: the picture lags
                if (frame <= moving) lag[run] = std::max(lag[run], mean);
                else overshoot[run] = std::min(overshoot[run], mean);
            } else if (frame >= 5) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                const Coverage displaced = CoverageOf(kW, kH, [&](int x, int y) { return out.At(x, y)[3]; });
                const Coverage own = CoverageOf(kW, kH, [&](int x, int y) { return input.Pixel(x, y)[3] / 255.0f; });
                EXPECT_EQ(displaced.holes, 0);
                EXPECT_EQ(displaced.pieces, 1) << "pieces torn off";
                EXPECT_LE(displaced.outline, own.outline * 1.1) << "a frayed outline";
                EXPECT_GE(displaced.outline, own.outline * 0.9);
            }
        }
        EXPECT_LT(largestStep, 1.0) << "pixels between neighbours, frame " << stepAt;
        EXPECT_GT(largestShift, 6.0) << "pixels: the motion displaces the effect";
        EXPECT_GT(lag[run], 1.0) << "pixels: starting, the picture lags behind";
        EXPECT_LT(overshoot[run], -slide.overshoot * inertia) << "pixels: stopped, it overshoots";
        CloseProbe();
    }
    EXPECT_GT(lag[1], 1.3 * lag[0]) << "more lag at Inertia 2";
    EXPECT_LT(overshoot[1], 1.3 * overshoot[0]) << "more overshoot at Inertia 2";
}

INSTANTIATE_TEST_SUITE_P(ScopesAndSpeeds, SlidingFigureTest,
                         // Full Frame tracks the disc by its luma alone, a quarter of
                         // the signal: the flow takes less of its motion.
                         ::testing::Values(Slide{1.0f, 8.0, 0.5}, Slide{1.0f, 16.0, 0.5}, Slide{1.0f, 24.0, 0.5},
                                           Slide{0.0f, 20.0, 0.25}),
                         [](const ::testing::TestParamInfo<Slide>& info) {
                             return std::string(info.param.scope > 0.5f ? "Person" : "FullFrame") + "At" +
                                    std::to_string(static_cast<int>(info.param.speed)) + "PixelsAFrame";
                         });

}  // namespace
