// The debris through the real pipeline: the gate, spawning on a moving
// figure's outline, the live step against a CPU model of it, the render
// rules, and recovery. State is read straight from the plug-in's state
// textures; pictures from a float host framebuffer.
#include "debris/debris_material.h"
#include "tests/support/debris_state.h"
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"
#include "tests/support/shader_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::DebrisState;
using testsupport::Piece;
using testsupport::Pixels;
using testsupport::Probe;

constexpr int kW = 160, kH = 90;
constexpr float kAspect = float(kW) / float(kH);

// Option indices of "Material".
enum Material { kNone = 0, kAuto = 1, kFragment = 2, kSolid = 3, kWater = 5, kViscous = 6, kLight = 8, kSparks = 9, kSandDust = 10 };
const char* const kMaterialNames[] = {"None",    "Auto",  "Fragment", "Solid", "Leaf Paper", "Water",
                                      "Viscous", "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"};

// An opaque white disc of `radius` picture heights centred at uv (cx, cy) on
// a transparent picture: a figure for the alpha mask.
host::Image Disc(float cx, float cy, float radius) {
    host::Image picture(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float dx = ((float(x) + 0.5f) / kW - cx) * kAspect, dy = (float(y) + 0.5f) / kH - cy;
            const bool in = dx * dx + dy * dy <= radius * radius;
            testsupport::PutPixel(picture, x, y, 1.0f, 1.0f, 1.0f, in ? 1.0f : 0.0f);
        }
    return picture;
}

// Left half opaque red, right half transparent.
host::Image HalfRed() {
    host::Image picture(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) testsupport::PutPixel(picture, x, y, 1.0f, 0.0f, 0.0f, x < kW / 2 ? 1.0f : 0.0f);
    return picture;
}

bool SamePixels(const Pixels& a, const Pixels& b) { return a.rgba == b.rgba; }

// Every pixel valid premultiplied: finite, alpha in [0, 1], colour in [0, alpha].
std::string FirstInvalidPixel(const Pixels& p) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const testsupport::Rgba c = p.At(x, y);
            bool ok = std::isfinite(c[3]) && c[3] >= 0.0f && c[3] <= 1.0f;
            for (int k = 0; k < 3; ++k) ok = ok && std::isfinite(c[k]) && c[k] >= 0.0f && c[k] <= c[3];
            if (!ok)
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") = " + std::to_string(c[0]) + " " +
                       std::to_string(c[1]) + " " + std::to_string(c[2]) + " " + std::to_string(c[3]);
        }
    return "";
}

int Alive(const std::vector<Piece>& pieces) {
    return int(std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.life() > 0.0f; }));
}

class DebrisTest : public testsupport::ProbeTest {
protected:
    // The probe shows the input as its own output; the mask comes from alpha.
    void OpenProbe(const std::string& path = ZYLI_PROBE_PLUGIN_PATH) {
        ProbeTest::OpenProbe(path.c_str(), kW, kH);
        if (!probe_) return;
        if (path != std::string(ZYLI_PLUGIN_PATH)) probe_->SetProbe(Probe::kPicture);
        probe_->Set("Scope", 1.0f);
        probe_->Set("Mask_Source", 0.0f);
        probe_->Set("Edge_Smooth", 0.0f);
    }
    void SetMaterial(int option, float amount = 1.0f) {
        probe_->Set("Material", float(option));
        probe_->Set("Debris", amount);
    }
    // A disc that crosses the picture at `speed` uv per second.
    bool MovingDiscFrame(int frame, float speed = 0.6f) {
        return probe_->Frame(Disc(0.25f + speed * float(frame) / 60.0f, 0.5f, 0.2f));
    }
};

TEST(DebrisMaterials, OptionPicksTheRowAutoPicksTheEffectsOwnAndBothAreClamped) {
    const struct {
        int option, autoMaterial, row;
    } cases[] = {{1, 0, 0}, {1, 7, 7}, {1, 12, 9}, {2, 5, 0}, {11, 0, 9}, {12, 0, 9}, {1, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(fx::DebrisMaterialRow(c.option, c.autoMaterial), c.row)
            << "option " << c.option << " auto " << c.autoMaterial;
    EXPECT_EQ(fx::kDebrisMaterials[6].mCollide, 0.0f) << "Light passes through everything";
    for (int row = 0; row < fx::kDebrisMaterialCount; ++row)
        EXPECT_EQ(fx::kDebrisMaterials[row].mShape, row < 4 ? row : row - 1) << "row " << row;
}

// Off ("None", or Debris at 0.001 and below) is the frame without debris bit
// for bit, and makes no debris texture at all.
TEST_F(DebrisTest, GateShutGivesTheOutputWithoutDebrisBitForBit) {
    const struct {
        int material;
        float amount;
    } cases[] = {{kNone, 1.0f}, {kFragment, 0.001f}, {kSparks, 0.0f}};
    std::vector<Pixels> reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kMaterialNames[c.material]) + " at " + std::to_string(c.amount));
        OpenProbe(ZYLI_PLUGIN_PATH);  // the LED Frame effect
        ASSERT_TRUE(probe_);
        SetMaterial(c.material, c.amount);
        std::vector<Pixels> frames;
        for (int f = 0; f < 6; ++f) {
            ASSERT_TRUE(MovingDiscFrame(f));
            frames.push_back(probe_->Read());
        }
        EXPECT_EQ(DebrisState::Find().TextureCount(), 0u);
        if (reference.empty()) {
            reference = frames;
        } else {
            for (size_t f = 0; f < frames.size(); ++f) EXPECT_TRUE(SamePixels(frames[f], reference[f])) << f;
        }
        CloseProbe();
    }
}

// While the gate is shut nothing of the debris moves; opened again it goes on
// from where it stood.
TEST_F(DebrisTest, ShutGateFreezesTheStateAndOpeningContinuesFromIt) {
    OpenProbe();
    ASSERT_TRUE(probe_);
    SetMaterial(kFragment);
    int frame = 0, debrisFrames = 0;
    for (; frame < 30; ++frame, ++debrisFrames) ASSERT_TRUE(MovingDiscFrame(frame));
    const DebrisState state = DebrisState::Find();
    ASSERT_TRUE(state.Exists());
    const std::vector<Piece> frozen = state.Read(debrisFrames % 2);
    const std::vector<Piece> other = state.Read((debrisFrames + 1) % 2);
    ASSERT_GT(Alive(frozen), 0) << "a moving disc throws pieces";

    for (float amount : {0.0f, 0.001f}) {
        SetMaterial(kFragment, amount);
        for (int k = 0; k < 3; ++k, ++frame) ASSERT_TRUE(MovingDiscFrame(frame));
    }
    SetMaterial(kNone);
    for (int k = 0; k < 3; ++k, ++frame) ASSERT_TRUE(MovingDiscFrame(frame));
    for (int side : {0, 1}) {
        const std::vector<Piece> now = state.Read((debrisFrames + side) % 2);
        const std::vector<Piece>& then = side == 0 ? frozen : other;
        for (size_t i = 0; i < now.size(); ++i)
            for (int t = 0; t < 4; ++t) ASSERT_EQ(now[i].s[t], then[i].s[t]) << "piece " << i << " side " << side;
    }

    // One more step of the frozen pieces: each live one loses one frame of life.
    SetMaterial(kFragment);
    ASSERT_TRUE(MovingDiscFrame(frame));
    ++debrisFrames;
    const std::vector<Piece> next = state.Read(debrisFrames % 2);
    const float dt = 1.0f / 60.0f, mLife = fx::kDebrisMaterials[0].mLife;
    int continued = 0;
    for (size_t i = 0; i < next.size(); ++i) {
        const Piece& p = frozen[i];
        if (p.life() <= dt / (mLife * 0.6f)) continue;  // may die in this step
        const float expected = p.life() - dt / (mLife * p.s[2][3]);
        EXPECT_NEAR(next[i].life(), expected, 1e-5f) << "piece " << i;
        ++continued;
    }
    EXPECT_GT(continued, 0);
}

// A moving figure throws pieces off its outline, in the very first debris
// frame too, and they are drawn in it; a figure at rest throws nothing.
TEST_F(DebrisTest, MovingFigureSpawnsOnItsOutlineAndAFigureAtRestDoesNot) {
    OpenProbe();
    ASSERT_TRUE(probe_);
    SetMaterial(kNone);
    int frame = 0;
    for (; frame < 20; ++frame) ASSERT_TRUE(MovingDiscFrame(frame));
    SetMaterial(kFragment);
    ASSERT_TRUE(MovingDiscFrame(frame));
    const DebrisState state = DebrisState::Find();
    ASSERT_TRUE(state.Exists());
    EXPECT_EQ(Alive(state.Read(0)), 0) << "side 0 is the cleared start: every piece free";
    const std::vector<Piece> first = state.Read(1);
    const float cx = 0.25f + 0.6f * float(frame) / 60.0f;
    int spawned = 0;
    for (const Piece& p : first) {
        if (!p.spawned()) continue;
        ++spawned;
        EXPECT_EQ(p.life(), 1.0f);
        // On the soft outline, where the effect's own output is opaque.
        const float dx = (p.x() - cx) * kAspect, dy = p.y() - 0.5f, r = std::sqrt(dx * dx + dy * dy);
        EXPECT_GT(r, 0.05f);
        EXPECT_LT(r, 0.2f + 1.5f / kH);
    }
    EXPECT_GT(spawned, 0);

    // Drawn in the same frame: pieces reach past the disc into the transparent part.
    const Pixels out = probe_->Read();
    const host::Image input = Disc(cx, 0.5f, 0.2f);
    int shown = 0;
    for (int y = 8; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (input.Pixel(x, y)[3] == 0 && out.At(x, y)[3] > 0.01f) ++shown;
    EXPECT_GT(shown, 0);

    // The same disc at rest: no new piece, whatever the amount.
    CloseProbe();
    OpenProbe();
    ASSERT_TRUE(probe_);
    SetMaterial(kNone);
    for (int f = 0; f < 30; ++f) ASSERT_TRUE(probe_->Frame(Disc(0.5f, 0.5f, 0.2f)));
    SetMaterial(kFragment);
    for (int f = 0; f < 20; ++f) ASSERT_TRUE(probe_->Frame(Disc(0.5f, 0.5f, 0.2f)));
    EXPECT_EQ(Alive(DebrisState::Find().Read(0)), 0);
}

// Water and Viscous drip from a still body's underside, straight down and
// without depth, where the motion test lets them: with a motion field only
// where it still shows motion, so a body long at rest drips nothing there.
TEST_F(DebrisTest, StillBodyDripsFromItsUndersideOnlyWithoutTheMotionField) {
    const host::Image still = Disc(0.5f, 0.5f, 0.2f);
    for (int material : {kWater, kViscous}) {
        SCOPED_TRACE(kMaterialNames[material]);
        OpenProbe(ZYLI_PROBE_STILL_PLUGIN_PATH);
        ASSERT_TRUE(probe_);
        SetMaterial(material);
        int drips = 0;
        for (int frame = 0; frame < 6; ++frame) {
            ASSERT_TRUE(probe_->Frame(still));
            const DebrisState state = DebrisState::Find();
            for (const Piece& p : state.Read((frame + 1) % 2)) {
                if (!p.spawned()) continue;
                ++drips;
                EXPECT_EQ(p.s[0][2], 0.0f);
                EXPECT_EQ(p.s[0][3], -0.05f);
                EXPECT_EQ(p.s[3][1], 0.0f) << "no depth velocity";
                EXPECT_LT(p.y(), 0.5f - 0.2f * 0.55f + 1.5f / kH) << "the outline faces down";
            }
        }
        EXPECT_GT(drips, 0);
        CloseProbe();
    }

    // With the motion field (history falls by 0.92 a frame), a body long at rest drips nothing.
    OpenProbe();
    ASSERT_TRUE(probe_);
    SetMaterial(kNone);
    for (int frame = 0; frame < 24; ++frame) ASSERT_TRUE(probe_->Frame(still));
    SetMaterial(kWater);
    for (int frame = 0; frame < 8; ++frame) ASSERT_TRUE(probe_->Frame(still));
    EXPECT_EQ(Alive(DebrisState::Find().Read(0)), 0);
}

// The live step on the CPU, in float, as the update shader runs it for a
// piece that meets no body (the picture is empty, so nothing spawns either).
struct LiveModel {
    fx::DebrisMaterial m;
    float collide, ground, dt;

    void Step(Piece& p) const {
        float &x = p.s[0][0], &y = p.s[0][1], &vx = p.s[0][2], &vy = p.s[0][3];
        float &life = p.s[1][0], grav = p.s[1][1], &ang = p.s[1][2], &spin = p.s[1][3];
        const float size = p.s[2][0], lifeS = p.s[2][3] > 0.1f ? p.s[2][3] : 1.0f;
        float &z = p.s[3][0], &zv = p.s[3][1], &tilt = p.s[3][2], &tiltV = p.s[3][3];
        p.s[2][2] = 0.0f;
        p.s[2][3] = lifeS;
        if (life <= 0.0f) return;
        const float sizeMid = 0.5f * (m.mSizeMin + m.mSizeMax);
        const float tau = m.mTau * std::clamp(size / std::max(sizeMid, 0.0001f), 0.35f, 2.8f);
        const float k = std::exp(-dt / tau);
        const float gvy = -grav * tau;
        const float ux = vx, uy = vy;
        vx = ux * k;
        vy = gvy + (uy - gvy) * k;
        x += ux * tau * (1.0f - k);
        y += gvy * dt + (uy - gvy) * tau * (1.0f - k);
        const float mCollide = m.mCollide * collide;
        if (ground > 0.5f && mCollide > 0.0f && grav > 0.05f) {
            const float fy = 0.03f + size * 0.5f;
            if (y < fy) {
                y = fy;
                if (vy < 0.0f) {
                    vy = -vy * m.mRest;
                    if (vy < 0.06f) vy = 0.0f;
                    vx *= 1.0f - m.mFric * 0.7f;
                    spin *= 0.4f;
                    tiltV *= 0.3f;
                }
                vx *= std::exp(-dt * 6.0f * m.mFric);
                const float flat = std::floor(tilt / 3.14159f + 0.5f) * 3.14159f;
                tilt = tilt + (flat - tilt) * 0.25f;
            }
        }
        if (mCollide > 0.0f) {
            if (x < 0.0f && vx < 0.0f) x = 0.0f, vx = -vx * m.mRest;
            if (x > 1.0f && vx > 0.0f) x = 1.0f, vx = -vx * m.mRest;
        }
        zv *= k;
        z = std::clamp(z + zv * dt, -1.1f, 3.0f);
        ang += spin * dt;
        spin *= std::exp(-dt / 1.5f);
        tilt += tiltV * dt;
        tiltV *= std::exp(-dt / 2.0f);
        life -= dt / (m.mLife * lifeS);
        if (x < -0.2f || x > 1.2f || y < -0.2f || y > 1.35f) life = 0.0f;
        life = std::max(life, 0.0f);
    }
};

Piece MakePiece(float x, float y, float vx, float vy, float grav, float size = 0.021f) {
    Piece p{};
    p.s[0] = {x, y, vx, vy};
    p.s[1] = {0.9f, grav, 0.1f, 2.0f};
    p.s[2] = {size, 3.0f, 0.0f, 1.0f};
    p.s[3] = {0.2f, 0.3f, 0.4f, 1.5f};
    return p;
}

TEST_F(DebrisTest, LiveStepMatchesTheModelOverSeveralFrames) {
    const struct {
        float collide, ground;
    } cases[] = {{1.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("Collide " + std::to_string(c.collide) + " Ground " + std::to_string(c.ground));
        OpenProbe();
        ASSERT_TRUE(probe_);
        SetMaterial(kSolid);
        probe_->Set("Collide", c.collide);
        probe_->Set("Ground", c.ground);
        const host::Image empty = Disc(0.5f, 0.5f, 0.0f);
        ASSERT_TRUE(probe_->Frame(empty));
        const DebrisState state = DebrisState::Find();
        ASSERT_TRUE(state.Exists());

        std::vector<Piece> pieces = state.Read(1);
        for (const Piece& p : pieces) ASSERT_EQ(p.life(), 0.0f) << "nothing to break off an empty picture";
        pieces[0] = MakePiece(0.5f, 0.7f, 0.1f, 0.2f, 4.9f);        // free flight
        pieces[1] = MakePiece(0.3f, 0.041f, 0.05f, 0.0f, 4.9f);     // lands and settles
        pieces[2] = MakePiece(0.6f, 0.045f, 0.0f, -2.0f, 4.9f);     // lands and bounces
        pieces[3] = MakePiece(0.001f, 0.5f, -0.5f, 0.0f, 0.0f);     // left wall
        pieces[4] = MakePiece(0.999f, 0.5f, 0.8f, 0.0f, 0.0f);      // right wall
        pieces[5] = MakePiece(0.4f, 1.25f, 0.0f, 3.0f, 0.01f);      // no ceiling: leaves above 1.35
        pieces[6] = MakePiece(0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
        pieces[6].s[3] = {2.99f, 5.0f, 0.0f, 0.0f};                 // depth clamp, far
        pieces[7] = MakePiece(0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
        pieces[7].s[3] = {-1.09f, -5.0f, 0.0f, 0.0f};               // depth clamp, near
        pieces[8] = MakePiece(0.7f, 0.5f, 0.0f, 0.0f, 0.0f);
        pieces[8].s[1][0] = 0.02f;                                  // life runs out
        pieces[9] = MakePiece(0.2f, 0.5f, 0.0f, 0.0f, 0.0f, 0.05f); // big piece, odd lifetime scale
        pieces[9].s[2][3] = 0.05f;                                  // counts as 1.0
        pieces[10] = MakePiece(0.8f, -0.15f, 0.0f, -1.0f, 4.9f);    // below the floor line
        state.Write(1, pieces);

        const LiveModel model{fx::kDebrisMaterials[1], c.collide, c.ground, 1.0f / 60.0f};
        for (int frame = 2; frame <= 7; ++frame) {
            ASSERT_TRUE(probe_->Frame(empty));
            for (Piece& p : pieces) model.Step(p);
            const std::vector<Piece> gpu = state.Read(frame % 2);
            for (size_t i = 0; i < 11; ++i)
                for (int t = 0; t < 4; ++t)
                    for (int k = 0; k < 4; ++k)
                        EXPECT_NEAR(gpu[i].s[t][k], pieces[i].s[t][k], 2e-5f + 2e-5f * std::fabs(pieces[i].s[t][k]))
                            << "frame " << frame << " piece " << i << " S" << t << "[" << k << "]";
            if (c.ground > 0.5f && c.collide > 0.0f)
                EXPECT_EQ(gpu[1].s[0][3], 0.0f) << "a slow landing settles exactly";
        }
        if (c.ground <= 0.5f || c.collide <= 0.0f)
            EXPECT_EQ(pieces[10].life(), 0.0f) << "without a floor a falling piece dies below -0.2";
        EXPECT_EQ(pieces[5].life(), 0.0f);
        CloseProbe();
    }
}

// Pieces put where the test wants them over a picture whose left half is
// opaque red and right half transparent, drawn one frame later.
class DebrisRenderTest : public DebrisTest {
protected:
    void Place(int material, const std::vector<Piece>& placed) {
        OpenProbe();
        ASSERT_TRUE(probe_);
        SetMaterial(material);
        ASSERT_TRUE(probe_->Frame(HalfRed()));
        const DebrisState state = DebrisState::Find();
        ASSERT_TRUE(state.Exists());
        std::vector<Piece> pieces = state.Read(1);
        for (size_t i = 0; i < placed.size(); ++i) pieces[i] = placed[i];
        state.Write(1, pieces);
        ASSERT_TRUE(probe_->Frame(HalfRed()));
        out_ = probe_->Read();
    }
    // Still, young and at rest, at depth z.
    static Piece At(float x, float y, float z) {
        Piece p = MakePiece(x, y, 0.0f, 0.0f, 0.0f, 0.04f);
        p.s[1] = {0.97f, 0.0f, 0.0f, 0.0f};
        p.s[3] = {z, 0.0f, 0.0f, 0.0f};
        return p;
    }
    // The output pixel at the piece's projected centre.
    testsupport::Rgba Centre(const Piece& p) const {
        const float persp = 2.0f / std::max(2.0f + p.s[3][0], 0.35f);
        const float u = 0.5f + (p.x() - 0.5f) * persp, v = 0.5f + (p.y() - 0.5f) * persp;
        return out_.At(int(u * kW), int(v * kH));
    }
    Pixels out_;
};

const testsupport::Rgba kRed = {1.0f, 0.0f, 0.0f, 1.0f};
const testsupport::Rgba kClear = {0.0f, 0.0f, 0.0f, 0.0f};

TEST_F(DebrisRenderTest, PiecesAtTheBodysDepthHideBehindItsOutputAndNearOnesPassInFront) {
    const Piece behindOpaque = At(0.25f, 0.5f, 0.0f), behindClear = At(0.75f, 0.5f, 0.0f),
                inFront = At(0.3f, 0.3f, -0.5f);
    Place(kSandDust, {behindOpaque, behindClear, inFront});
    EXPECT_EQ(Centre(behindOpaque), kRed) << "hidden by the opaque output";
    EXPECT_GT(Centre(behindClear)[3], 0.99f) << "shows where the output is transparent";
    EXPECT_GT(Centre(inFront)[1], 0.05f) << "a piece flying at the camera covers the red";
    // Far from every piece and above the floor: the effect's own output.
    EXPECT_EQ(out_.At(8, 80), kRed);
    EXPECT_EQ(out_.At(150, 80), kClear);
}

// Light and Sparks only add glow: nothing over opaque output changes, and
// over transparent output the alpha is the glow's largest channel.
TEST_F(DebrisRenderTest, LightAndSparksAddOnlyGlow) {
    for (int material : {kLight, kSparks}) {
        SCOPED_TRACE(kMaterialNames[material]);
        const Piece overRed = At(0.25f, 0.6f, 0.0f), overClear = At(0.75f, 0.6f, 0.0f);
        Place(material, {overRed, overClear});
        EXPECT_EQ(Centre(overRed), kRed);
        EXPECT_GT(Centre(overClear)[3], 0.1f);
        for (int y = 10; y < kH; ++y)
            for (int x = kW / 2 + 2; x < kW; ++x) {
                const testsupport::Rgba c = out_.At(x, y);
                EXPECT_FLOAT_EQ(c[3], std::min(1.0f, std::max({c[0], c[1], c[2]}))) << x << ", " << y;
            }
        CloseProbe();
    }
}

// Every material over many frames, with the host clock standing still,
// jumping back and leaping ahead: valid premultiplied output and finite state.
TEST_F(DebrisTest, EveryMaterialGivesValidPremultipliedOutputWhateverTheClock) {
    OpenProbe(ZYLI_PLUGIN_PATH);
    ASSERT_TRUE(probe_);
    const double steps[] = {1.0 / 60.0, 1.0 / 60.0, 0.0, -0.5, 1.0 / 60.0, 2.0, 1.0 / 30.0, 1.0 / 60.0};
    int frame = 0;
    for (int material = kFragment; material <= 11; ++material) {
        SCOPED_TRACE(kMaterialNames[material]);
        SetMaterial(material);
        for (double step : steps) {
            probe_->SetStep(step);
            ASSERT_TRUE(MovingDiscFrame(frame++ % 60, 0.9f));
            const std::string bad = FirstInvalidPixel(probe_->Read());
            ASSERT_EQ(bad, "") << "frame " << frame;
        }
    }
    const DebrisState state = DebrisState::Find();
    int alive = 0;
    for (int side : {0, 1})
        for (const Piece& p : state.Read(side)) {
            alive += p.life() > 0.0f;
            for (const auto& texel : p.s)
                for (float v : texel) ASSERT_TRUE(std::isfinite(v));
        }
    EXPECT_GT(alive, 0);
}

// A render-size change swaps only the source target: pieces fly on. At 50 %
// the debris render scales the picture up to the whole host viewport.
TEST_F(DebrisTest, RenderSizeChangeKeepsPiecesAndHalfScaleFillsTheViewport) {
    OpenProbe();
    ASSERT_TRUE(probe_);
    SetMaterial(kFragment);
    int frame = 0;
    for (; frame < 24; ++frame) ASSERT_TRUE(MovingDiscFrame(frame));
    const DebrisState state = DebrisState::Find();
    const std::vector<Piece> before = state.Read(frame % 2);
    ASSERT_GT(Alive(before), 0);

    probe_->Set("Render_Scale", 3.0f);  // 50%
    ASSERT_TRUE(MovingDiscFrame(frame++));
    const std::vector<Piece> after = state.Read(frame % 2);
    int carried = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (before[i].life() > 0.05f && after[i].life() > 0.0f && !after[i].spawned()) {
            EXPECT_LT(std::fabs(after[i].x() - before[i].x()), 0.1f) << i;
            ++carried;
        }
    EXPECT_GT(carried, 0);

    // Far from the disc and its pieces' reach the scaled picture is the input.
    const Pixels out = probe_->Read();
    EXPECT_EQ(out.At(kW - 1, kH - 1), kClear);
    probe_->Set("Material", float(kNone));
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(probe_->Frame(HalfRed()));
    SetMaterial(kFragment);
    ASSERT_TRUE(probe_->Frame(HalfRed()));
    const Pixels half = probe_->Read();
    for (int x : {0, 10, kW / 2 - 10, kW / 2 + 10, kW - 1})
        for (int y : {kH / 2, kH - 1}) {
            const testsupport::Rgba expected = x < kW / 2 ? kRed : kClear;
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(half.At(x, y)[c], expected[c], 1.0f / 255.0f) << x << ", " << y;
        }
}

// A debris program that does not compile leaves the effect drawing without
// debris, and is not compiled again; a new instance starts afresh.
TEST_F(DebrisTest, FailedCompileRendersWithoutDebrisAndIsNotRetried) {
    OpenProbe();
    ASSERT_TRUE(probe_);
    SetMaterial(kNone);
    ASSERT_TRUE(MovingDiscFrame(0));
    {
        testsupport::ScopedFailingShaderSource failing("uniform float mFloor;");
        SetMaterial(kFragment);
        for (int frame = 1; frame < 12; ++frame) {
            ASSERT_TRUE(MovingDiscFrame(frame));
            const Pixels out = probe_->Read();
            const host::Image input = Disc(0.25f + 0.6f * float(frame) / 60.0f, 0.5f, 0.2f);
            for (int y = 0; y < kH; y += 3)
                for (int x = 0; x < kW; x += 3)
                    ASSERT_EQ(out.At(x, y)[3], float(input.Pixel(x, y)[3]) / 255.0f) << "frame " << frame;
        }
        EXPECT_EQ(failing.refused(), 1);
        for (const std::string& problem : probe_->TakeProblems())
            EXPECT_NE(problem.find("shader compiler"), std::string::npos) << problem;
    }
    EXPECT_EQ(DebrisState::Find().TextureCount(), 0u);
    ASSERT_TRUE(MovingDiscFrame(12));
    EXPECT_EQ(DebrisState::Find().TextureCount(), 0u) << "still off until Clean";
    CloseProbe();

    OpenProbe();
    ASSERT_TRUE(probe_);
    SetMaterial(kFragment);
    ASSERT_TRUE(MovingDiscFrame(0));
    const DebrisState fresh = DebrisState::Find();
    ASSERT_TRUE(fresh.Exists());
    EXPECT_EQ(Alive(fresh.Read(0)), 0);
}

}  // namespace
