// Studio 3D on a cut-out figure, through the real pipeline: the wrapper hands
// the probe's output (the input picture itself) to make3DPM, which reads the
// mask field as a height field. A lit dome inside, a tube along the outline, a
// shadow to the lower right; a transparent picture stays transparent. Then the
// LED Frame's Volume_3D: vol3D over a cut-out corner, pixel by pixel against
// its formula on the field worked out on the CPU.
#include "tests/support/field_model.h"
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::Probe;
using testsupport::ProbeSession;
using Vec3 = std::array<double, 3>;

Vec3 Normalize(Vec3 v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

// make3DPM where the field is flat and full (N = (0, 0, 1), b = 1), the body
// at rest and the colour opaque: no tube, no shadow, only the studio light.
Vec3 FlatStudioColour(const Vec3& c, double relief) {
    const Vec3 lk = Normalize({-0.45, 0.62, 0.62});
    const Vec3 lf = Normalize({0.5, -0.3, 0.8});
    const Vec3 hk = Normalize({lk[0], lk[1], lk[2] + 1.0});
    const double dk = lk[2], df = lf[2];
    const double coat = std::pow(hk[2], 110.0), broad = std::pow(hk[2], 14.0);
    const Vec3 key = {1.0, 0.96, 0.9}, fill = {0.75, 0.85, 1.0}, highlight = {1.0, 0.97, 0.92};
    Vec3 lit{};
    for (int i = 0; i < 3; ++i) {
        lit[i] = c[i] * (key[i] * dk + fill[i] * df * 0.28 + 0.4) + highlight[i] * (0.95 * coat + 0.18 * broad);
        lit[i] = 1.0 - std::exp(-1.7 * lit[i]);  // no fresnel term: N.z = 1
    }
    const double grey = 0.299 * lit[0] + 0.587 * lit[1] + 0.114 * lit[2];
    const double amount = std::min(1.1 * relief, 1.0);
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        const double vivid = std::clamp(grey + (lit[i] - grey) * 1.18, 0.0, 1.0);
        out[i] = c[i] + (vivid - c[i]) * amount;
    }
    return out;
}

class Studio3DTest : public testsupport::ProbeTest {
protected:
    // 192 x 108: a 480 x 270 field grid; the input 960 x 540, square pixels.
    void SetUp() override {
        OpenProbe(ZYLI_PROBE_PLUGIN_PATH, 192, 108);
        if (!probe_) return;
        probe_->SetProbe(Probe::kPicture);
        probe_->Set("Scope", 1.0f);  // Person, alpha
        probe_->Set("Edge_Smooth", 0.0f);
        probe_->Set("Studio_3D", 1.0f);
    }
};

// An opaque disc of radius 0.25 picture heights in the middle, colour (0.8, 0.5, 0.3) unless given.
host::Image Figure(float r = 0.8f, float g = 0.5f, float b = 0.3f) {
    host::Image picture(960, 540);
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) {
            const double dx = x + 0.5 - 480.0, dy = y + 0.5 - 270.0;
            if (dx * dx + dy * dy <= 135.0 * 135.0) testsupport::PutPixel(picture, x, y, r, g, b, 1.0f);
        }
    return picture;
}

// Every colour channel within 0 .. alpha, give or take `eps`; stops at the first that is not.
void ExpectValidPremultiplied(const testsupport::Pixels& out, float eps) {
    for (size_t i = 0; i < out.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            ASSERT_GE(out.rgba[i + c], -eps) << "pixel " << i / 4 << " channel " << c;
            ASSERT_LE(out.rgba[i + c], out.rgba[i + 3] + eps) << "pixel " << i / 4 << " channel " << c;
        }
}

double Luminance(const testsupport::Rgba& p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

TEST_F(Studio3DTest, FigureGetsALitDomeAndAShadowToTheLowerRight) {
    const host::Image figure = Figure();
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(probe_->Frame(figure));  // the body at rest
    const testsupport::Pixels out = probe_->Read();
    const int cx = 96, cy = 54, radius = 27;  // output pixels
    auto along = [&](double dirX, double dirY, double distance) {
        const double l = std::hypot(dirX, dirY);
        return out.At(static_cast<int>(std::floor(cx + dirX / l * distance)),
                      static_cast<int>(std::floor(cy + dirY / l * distance)));
    };

    // Deep inside the field is flat: the studio light alone, from the formula.
    const uint8_t* stored = figure.Pixel(480, 270);
    const Vec3 colour = {stored[0] / 255.0, stored[1] / 255.0, stored[2] / 255.0};
    const Vec3 flat = FlatStudioColour(colour, 0.9);
    const testsupport::Rgba centre = out.At(cx, cy);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], flat[c], 2e-3) << "channel " << c;
    EXPECT_EQ(centre[3], 1.0f);

    // A dome: lighter where its side faces the key light (upper left), darker
    // where it faces away.
    const double upperLeft = Luminance(along(-1, 1, 0.8 * radius));
    const double lowerRight = Luminance(along(1, -1, 0.8 * radius));
    EXPECT_GT(upperLeft, Luminance(centre) + 0.02);
    EXPECT_LT(lowerRight, Luminance(centre) - 0.02);

    // Four pixels out: a black shadow to the lower right, nothing to the upper left.
    const testsupport::Rgba shadow = along(1, -1, radius + 4);
    EXPECT_GT(shadow[3], 0.2f);
    EXPECT_LE(shadow[3], 0.9f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(shadow[c], 0.0f) << "a shadow is black";
    const testsupport::Rgba clear = along(-1, 1, radius + 4);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(clear[c], 0.0f);
}

// With an effect that is transparent over the figure (the probe's physics
// field of a body at rest is all zero) the tube stands alone: a full ring
// along the outline, of the figure's own colour.
TEST_F(Studio3DTest, OutlineTubeFollowsTheFigureInItsColour) {
    probe_->SetProbe(Probe::kPhysics);
    const host::Image figure = Figure();
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(probe_->Frame(figure));
    const testsupport::Pixels out = probe_->Read();
    const double cx = 96.0, cy = 54.0, radius = 27.0;  // output pixels
    for (int k = 0; k < 36; ++k) {
        const double angle = k * 6.283185307 / 36.0;
        // across the outline, from well inside to just outside
        testsupport::Rgba best{};
        for (double d = radius - 5.0; d <= radius + 1.5; d += 0.25) {
            const testsupport::Rgba p = out.At(static_cast<int>(cx + std::cos(angle) * d),
                                               static_cast<int>(cy + std::sin(angle) * d));
            if (p[3] > best[3]) best = p;
        }
        EXPECT_EQ(best[3], 1.0f) << "the tube covers the outline at " << k * 10 << " degrees";
        EXPECT_GT(best[0], best[1]) << "tinted like the figure at " << k * 10 << " degrees";
        EXPECT_GT(best[1], best[2]) << "tinted like the figure at " << k * 10 << " degrees";
    }
    // Beyond the tube and away from the shadow, nothing.
    const testsupport::Rgba beyond = out.At(static_cast<int>(cx - 0.7071 * (radius + 4)),
                                            static_cast<int>(cy + 0.7071 * (radius + 4)));
    EXPECT_EQ(beyond[3], 0.0f);
}

// The push away from grey must not leave 0..1: on saturated colours it would
// give a negative channel (yellow's blue) or one above alpha (blue's blue),
// which a float host framebuffer keeps and composites wrongly.
TEST_F(Studio3DTest, SaturatedColoursStayValidPremultiplied) {
    const Vec3 colours[] = {{1, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 1}};
    for (const Vec3& colour : colours) {
        SCOPED_TRACE(testing::Message() << "colour " << colour[0] << " " << colour[1] << " " << colour[2]);
        const host::Image picture = testsupport::SolidImage(960, 540, float(colour[0]), float(colour[1]),
                                                            float(colour[2]), 1.0f);
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(probe_->Frame(picture));
        const testsupport::Pixels out = probe_->Read();
        const Vec3 flat = FlatStudioColour(colour, 0.9);
        const testsupport::Rgba centre = out.At(96, 54);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], flat[c], 2e-3) << "channel " << c;
        ASSERT_NO_FATAL_FAILURE(ExpectValidPremultiplied(out, 0.0f));
    }
}

// The tube's light (1.15 x its tint + 0.05, a white highlight on top) goes
// past 1 on a light figure; premultiplied by the tube's coverage it must
// still stay within it. A white figure under an opaque effect and under a
// transparent one (the tube takes the picture's colour), and a light one.
TEST_F(Studio3DTest, TubeOnALightFigureStaysValidPremultiplied) {
    const struct {
        Probe probe;
        Vec3 colour;
    } cases[] = {
        {Probe::kPicture, {1, 1, 1}}, {Probe::kPhysics, {1, 1, 1}}, {Probe::kPicture, {0.95, 0.9, 0.6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "probe " << int(c.probe) << ", colour " << c.colour[0] << " "
                                        << c.colour[1] << " " << c.colour[2]);
        probe_->SetProbe(c.probe);
        const host::Image figure = Figure(float(c.colour[0]), float(c.colour[1]), float(c.colour[2]));
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(probe_->Frame(figure));
        const testsupport::Pixels out = probe_->Read();
        // Within float rounding: the probe's physics picture of a body at
        // rest is zero give or take noise, and compositing rounds too.
        ASSERT_NO_FATAL_FAILURE(ExpectValidPremultiplied(out, 1e-4f));
        int tube = 0;
        for (size_t i = 0; i < out.rgba.size(); i += 4)
            tube += out.rgba[i + 3] > 0.5f && out.rgba[i] > 0.9f * out.rgba[i + 3];
        EXPECT_GT(tube, 100) << "the light shows";
    }
}

TEST_F(Studio3DTest, TransparentPictureStaysTransparent) {
    const host::Image empty(960, 540);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(probe_->Frame(empty));
    const testsupport::Pixels out = probe_->Read();
    size_t covered = 0;
    for (float v : out.rgba) covered += v != 0.0f ? 1 : 0;
    EXPECT_EQ(covered, 0u) << "no tube, no shadow, no light over nothing";
}

// The wrapper's look reads its light from the field grid, where the physics
// pass works it out once per texel; the library's make3DPM works it out per
// pixel. At two pixels a field texel, on a disc that drifts right (so the key
// light swings with it), the two agree within 1/255 inside the figure
// wherever the grid can carry the light. It cannot at the mask's edge, where
// the step that lets the picture's relief in is taken per texel (one texel
// wide there, a pixel wide per pixel), nor in the outer half texel of the
// picture, where a clamped tap stops following; where the picture's own
// relief turns the normal from texel to texel, the diffuse light between
// texels is interpolated and differs by a few levels. Outside the figure the
// drop shadow, from the grid too, differs by a few levels at its soft edge.
TEST(Studio3DGrid, MatchesThePerPixelFormAwayFromTheMaskEdge) {
    constexpr int kWidth = 960, kHeight = 540, kFrames = 6;
    const struct {
        const char* name;
        float stripes;     // luma relief inside the disc
        double worst;      // largest difference inside the figure, away from its edge
        double within;     // share of those pixels within 1/255
    } cases[] = {{"smooth dome", 0.0f, 1.0 / 255.0, 1.0}, {"striped picture", 0.35f, 6.0 / 255.0, 0.999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A disc of radius 0.3 picture heights drifting right.
        auto figure = [&](int frame) {
            host::Image picture(kWidth, kHeight);
            const double cx = 420.0 + 3.0 * frame, cy = 270.0, r = 162.0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    if (dx * dx + dy * dy > r * r) continue;
                    const float v = 0.5f + c.stripes * float(std::sin((x - 3.0 * frame) / 9.0 + y / 23.0));
                    testsupport::PutPixel(picture, x, y, 0.9f * v, 0.6f * v, 0.3f + 0.4f * v, 1.0f);
                }
            return picture;
        };
        auto render = [&](Probe what, float studio) {
            std::string error;
            auto probe = ProbeSession::Open(ZYLI_PROBE_PLUGIN_PATH, kWidth, kHeight, &error);
            EXPECT_TRUE(probe) << error;
            testsupport::Pixels out;
            if (!probe) return out;
            probe->SetProbe(what);
            probe->Set("Scope", 1.0f);  // Person, alpha
            probe->Set("Edge_Smooth", 0.0f);
            probe->Set("Studio_3D", studio);
            for (int frame = 0; frame < kFrames; ++frame) EXPECT_TRUE(probe->Frame(figure(frame)));
            out = probe->Read();
            probe->session().Close();
            EXPECT_TRUE(probe->TakeProblems().empty());
            return out;
        };
        const testsupport::Pixels grid = render(Probe::kPicture, 1.0f);
        const testsupport::Pixels reference = render(Probe::kStudioReference, 0.0f);
        const testsupport::Pixels field = render(Probe::kField, 0.0f);
        ASSERT_EQ(grid.rgba.size(), reference.rgba.size());
        ASSERT_EQ(field.rgba.size(), reference.rgba.size());

        // The mask's edge: within 1.5 texels of a pixel on the other side of 0.2.
        auto atEdge = [&](int x, int y) {
            const bool inside = field.At(x, y)[0] >= 0.2f;
            for (int j = -3; j <= 3; ++j)
                for (int i = -3; i <= 3; ++i) {
                    const int u = std::clamp(x + i, 0, kWidth - 1), v = std::clamp(y + j, 0, kHeight - 1);
                    if ((field.At(u, v)[0] >= 0.2f) != inside) return true;
                }
            return false;
        };
        double worst = 0.0, worstOutside = 0.0, worstAtEdge = 0.0;
        int compared = 0, within = 0;
        for (int y = 1; y < kHeight - 1; ++y)
            for (int x = 1; x < kWidth - 1; ++x) {
                const testsupport::Rgba a = grid.At(x, y), b = reference.At(x, y);
                double d = 0.0;
                for (int k = 0; k < 4; ++k) d = std::max(d, double(std::fabs(a[k] - b[k])));
                if (atEdge(x, y)) {
                    worstAtEdge = std::max(worstAtEdge, d);
                    continue;
                }
                if (field.At(x, y)[0] < 0.2f) {
                    worstOutside = std::max(worstOutside, d);
                    continue;
                }
                worst = std::max(worst, d);
                ++compared;
                within += d <= 1.0 / 255.0;
            }
        EXPECT_LE(worst, c.worst) << "inside, away from the mask's edge";
        EXPECT_GE(within, c.within * compared);
        EXPECT_GT(compared, 50000) << "the figure's inside is compared";
        EXPECT_LE(worstOutside, 4.0 / 255.0) << "the shadow";
        EXPECT_LE(worstAtEdge, 0.25) << "at the mask's edge the light differs by a texel's step, no more";
    }
}

// ---------------------------------------------------------------- Volume_3D

using testsupport::Grid;
using testsupport::Smoothstep;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// vol3D(col, uv, amt) at field texel (x, y), from its formula: slopes over two
// texels each side, clamped at the grid's edges as the texture is.
Vec3 Vol3D(const Vec3& col, const testsupport::MaskField& f, int x, int y, double amt) {
    auto height = [&](int i, int j) { return 0.65 * f.b.At(i, j) + 0.35 * f.g.At(i, j); };
    auto slope = [&](const Grid& g) {
        return std::array<double, 2>{double(g.At(x + 2, y)) - g.At(x - 2, y), double(g.At(x, y + 2)) - g.At(x, y - 2)};
    };
    const double gB[2] = {height(x + 2, y) - height(x - 2, y), height(x, y + 2) - height(x, y - 2)};
    const double inside = f.r.At(x, y) >= 0.2f ? 1.0 : 0.0;
    const auto gL = slope(f.a), gM = slope(f.r);
    Vec3 n{}, lit{};
    for (int i = 0; i < 2; ++i) n[i] = -(7.0 * gB[i] + 1.2 * gM[i] + 1.8 * gL[i] * inside);
    n[2] = 1.0;
    n = Normalize(n);
    const Vec3 ld = Normalize({-0.45, 0.55, 0.7});
    const Vec3 h = Normalize({ld[0], ld[1], ld[2] + 1.0});
    const double flatD = 0.3 + ld[2], flatS = std::pow(h[2], 40.0);
    const double dif = (0.3 + std::clamp(Dot(n, ld), 0.0, 1.0)) / flatD;
    const double rim = std::pow(1.0 - std::clamp(n[2], 0.0, 1.0), 1.6);
    const double spc = std::max(std::pow(std::clamp(Dot(n, h), 0.0, 1.0), 40.0) - flatS, 0.0);
    const double b = f.b.At(x, y);
    const double ao = b > 0.98 ? 1.0 : 0.55 + 0.45 * Smoothstep(0.0f, 0.6f, float(b));
    const double weight = amt * Smoothstep(0.02f, 0.25f, f.r.At(x, y) + 0.5f * f.g.At(x, y));
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        lit[i] = col[i] * dif * ao + (0.6 * col[i] + 0.4) * rim * 0.7 + spc * 0.55;
        out[i] = std::clamp(col[i] + (lit[i] - col[i]) * weight, 0.0, 1.0);
    }
    return out;
}

// The mask field of `picture` as the framework holds it (16-bit floats), read
// through the probe effect: one output pixel per field texel.
testsupport::MaskField FieldOf(const host::Image& picture) {
    std::string error;
    auto probe = ProbeSession::Open(ZYLI_PROBE_PLUGIN_PATH, 480, 270, &error);
    EXPECT_TRUE(probe) << error;
    testsupport::MaskField field;
    if (!probe) return field;
    probe->SetProbe(Probe::kField);
    probe->Set("Scope", 1.0f);  // Person, alpha
    probe->Set("Edge_Smooth", 0.0f);
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(probe->Frame(picture));
    const testsupport::Pixels out = probe->Read();
    Grid* channels[4] = {&field.r, &field.g, &field.b, &field.a};
    for (int c = 0; c < 4; ++c) *channels[c] = Grid(out.width, out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) channels[c]->At(x, y) = out.At(x, y)[c];
    probe->session().Close();
    EXPECT_TRUE(probe->TakeProblems().empty());
    return field;
}

// The LED Frame over a lower-right quadrant on transparency, keyed by alpha.
// Output pixels sit on field texels (480 x 270 from a 960 x 540 input), and
// the inset picture is stretched away from the centre, so around the
// quadrant's corner each pixel's own colour is the quadrant's colour while
// the field there slopes in x and in y. The field's values come from the
// framework (the mask field's own tests pin them): the formula is worked out
// here on exactly what vol3D reads. An opaque quadrant shades fully; a faint
// veil (alpha 0.1) lies inside the silhouette's fade-in, where the shading
// only partly applies.
TEST(Volume3D, ShadesACutOutCornerByItsFormula) {
    const struct {
        float alpha, amount;
        double visible;  // the least largest change the shading must make in the window
    } cases[] = {{1.0f, 1.0f, 0.1}, {1.0f, 0.4f, 0.04}, {0.1f, 1.0f, 0.01}};
    for (const auto& k : cases) {
        SCOPED_TRACE("alpha " + std::to_string(k.alpha) + " Volume_3D " + std::to_string(k.amount));
        host::Image picture(960, 540);
        for (int y = 0; y < 270; ++y)
            for (int x = 480; x < 960; ++x) testsupport::PutPixel(picture, x, y, 0.8f, 0.5f, 0.3f, k.alpha);
        const uint8_t* stored = picture.Pixel(700, 100);
        const double alpha = stored[3] / 255.0;
        const Vec3 colour = {stored[0] / 255.0 / alpha, stored[1] / 255.0 / alpha, stored[2] / 255.0 / alpha};
        const testsupport::MaskField field = FieldOf(picture);
        ASSERT_EQ(field.r.width, 480);
        // The slopes are those of the keyed quadrant: the model's field, up to 16-bit rounding.
        const testsupport::MaskField model = testsupport::ModelMaskField(picture, testsupport::kMaskAlpha, 0.0f);
        for (int y = 100; y <= 140; ++y)
            for (int x = 230; x <= 285; ++x) ASSERT_NEAR(field.b.At(x, y), model.b.At(x, y), 2e-3) << x << ", " << y;

        std::string error;
        auto session = ProbeSession::Open(ZYLI_PLUGIN_PATH, 480, 270, &error);
        ASSERT_TRUE(session) << error;
        session->Set("Scope", 1.0f);  // Person, alpha
        session->Set("Edge_Smooth", 0.0f);
        session->Set("Inertia", 0.0f);
        session->Set("Glow", 0.0f);
        session->Set("Frame", 0.03f);
        session->Set("Volume_3D", k.amount);
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(session->Frame(picture));
        const testsupport::Pixels out = session->Read();

        // The corner is at (240, 135); one pixel off its edges the inset
        // picture's sample is still wholly inside the quadrant.
        double worst = 0.0, strongest = 0.0;
        for (int y = 100; y <= 133; ++y)
            for (int x = 241; x <= 280; ++x) {
                const Vec3 want = Vol3D(colour, field, x, y, k.amount);
                const testsupport::Rgba got = out.At(x, y);
                ASSERT_NEAR(got[3], alpha, 1e-6) << x << ", " << y;
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::fabs(got[c] - want[c] * alpha));
                    strongest = std::max(strongest, std::fabs(want[c] - colour[c]));
                }
            }
        EXPECT_LE(worst, 2e-4);
        EXPECT_GT(strongest, k.visible) << "the corner is shaded visibly";

        // Deep inside an opaque quadrant the field is flat and full: the colour unchanged.
        const testsupport::Rgba flat = out.At(400, 40);
        for (int c = 0; c < 3 && k.alpha == 1.0f; ++c) EXPECT_NEAR(flat[c], colour[c], 1e-3) << "channel " << c;
        session->session().Close();
        EXPECT_TRUE(session->TakeProblems().empty());
    }
}

}  // namespace
