// The debris through the real pipeline: the gate, spawning on a moving
// figure's outline, the live step against a CPU model of it, the render
// rules, and recovery. State is read straight from the plug-in's state
// textures; pictures from a float host framebuffer.
#include "debris/debris_material.h"
#include "tests/support/debris_state.h"
#include "tests/support/gl_objects.h"
#include "tests/support/probe_session.h"
#include "tests/support/probe_test.h"
#include "tests/support/shader_faults.h"
#include "tests/support/texture_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::DebrisState;
using testsupport::Piece;
using testsupport::Pixels;
using testsupport::Probe;

constexpr int kW = 160, kH = 90;
constexpr float kAspect = float(kW) / float(kH);

// Option indices of "Material".
enum Material {
    kNone = 0, kAuto = 1, kFragment = 2, kSolid = 3, kLeafPaper = 4, kWater = 5, kViscous = 6, kGasFire = 7, kLight = 8,
    kSparks = 9, kSandDust = 10, kDigital = 11
};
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

const testsupport::Rgba kRed = {1.0f, 0.0f, 0.0f, 1.0f};
const testsupport::Rgba kClear = {0.0f, 0.0f, 0.0f, 0.0f};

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

float Fract(float v) { return v - std::floor(v); }

// The debris hash in float, step by step as the shaders write it. The GPU may
// differ in the last bits, which the hash magnifies now and then.
float H21(float a, float b) {
    float px = Fract(a * 123.34f), py = Fract(b * 456.21f);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    return Fract(px * py);
}

// A repeatable stream of numbers in [0, 1) for spreading test pieces.
struct Lcg {
    uint32_t state;
    float operator()() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

// What each material is meant to do, written out here rather than taken from
// the plug-in's table, so a wrong constant there shows: gravity (0 to 0.5
// means a weak one drawn per piece), drag time, life, size range, the
// bounce and friction, whether it collides at all, turbulence, spawn rate.
struct MaterialPhysics {
    int material;
    float g, tau, life, sizeMin, sizeMax, rest, fric, collide, turb, spawn;

    bool weakGravity() const { return g >= 0.0f && g < 0.5f; }
    // The range a spawned piece's gravity is drawn from, and its middle.
    float gravityLo() const { return weakGravity() ? 0.02f : std::min(g * 0.8f, g * 1.2f); }
    float gravityHi() const { return weakGravity() ? 0.14f : std::max(g * 0.8f, g * 1.2f); }
    float typicalGravity() const { return 0.5f * (gravityLo() + gravityHi()); }
    // As the live step reads it.
    fx::DebrisMaterial Row() const {
        fx::DebrisMaterial m{};
        m.mG = g, m.mTau = tau, m.mLife = life, m.mSizeMin = sizeMin, m.mSizeMax = sizeMax;
        m.mRest = rest, m.mFric = fric, m.mCollide = collide, m.mTurb = turb, m.mSpawn = spawn;
        return m;
    }
};

// clang-format off
const MaterialPhysics kPhysics[] = {
    //             g      tau    life  sizeMin  sizeMax rest   fric   coll  turb   spawn
    {kFragment,   0.03f, 0.3f,  1.8f, 0.012f,  0.034f, 0.25f, 0.4f,  1.0f, 0.0f,  1.0f},
    {kSolid,      4.9f,  2.5f,  2.2f, 0.012f,  0.03f,  0.45f, 0.3f,  1.0f, 0.0f,  1.0f},
    {kLeafPaper,  4.9f,  0.09f, 3.0f, 0.016f,  0.032f, 0.1f,  0.6f,  1.0f, 0.0f,  1.0f},
    {kWater,      4.9f,  1.5f,  1.4f, 0.004f,  0.012f, 0.05f, 0.25f, 1.0f, 0.0f,  2.2f},
    {kViscous,    4.9f,  0.9f,  1.6f, 0.008f,  0.022f, 0.0f,  0.9f,  1.0f, 0.0f,  1.0f},
    {kGasFire,   -0.9f,  0.45f, 2.0f, 0.02f,   0.045f, 0.0f,  0.05f, 1.0f, 0.25f, 1.2f},
    {kLight,      0.0f,  0.35f, 1.0f, 0.006f,  0.016f, 0.0f,  0.0f,  0.0f, 0.05f, 1.6f},
    {kSparks,     2.2f,  0.7f,  0.9f, 0.004f,  0.01f,  0.5f,  0.2f,  1.0f, 0.0f,  2.0f},
    {kSandDust,   4.9f,  0.22f, 1.6f, 0.003f,  0.007f, 0.2f,  0.5f,  1.0f, 0.02f, 3.0f},
    {kDigital,    3.0f,  0.6f,  1.2f, 0.008f,  0.02f,  0.3f,  0.3f,  1.0f, 0.0f,  1.2f},
};
// clang-format on

const MaterialPhysics& PhysicsOf(int material) { return kPhysics[material - kFragment]; }

// The seed of the n-th debris frame, in float as the plug-in sums it.
float Seed(int debrisFrame) { return float(debrisFrame % 9973) * 0.61803f + 1.0f; }

// "Sand Dust" -> "SandDust", for test names.
std::string MaterialTestName(int material) {
    std::string name = kMaterialNames[material];
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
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
    // binsCutOut: the test edited the render program so that it reads no bins.
    std::vector<Pixels> FullPoolFrames(int material, int count, float renderScale = 0.0f, bool binsCutOut = false);
    // Frames 0 to n - 1 of that disc with the debris off; returns n.
    int MoveWithoutDebris(int n) {
        SetMaterial(kNone);
        for (int frame = 0; frame < n; ++frame) EXPECT_TRUE(MovingDiscFrame(frame));
        return n;
    }
};

// The material table as the look was designed, field by field across the ten
// materials, kept apart from the plug-in's own: a slip in one number of the
// table changes a material without failing any picture test.
TEST(DebrisMaterials, TableHoldsTheDesignedValues) {
    using fx::DebrisMaterial;
    const struct {
        const char* name;
        float DebrisMaterial::*field;
        float values[fx::kDebrisMaterialCount];
    } rows[] = {
        {"mG", &DebrisMaterial::mG, {0.03f, 4.9f, 4.9f, 4.9f, 4.9f, -0.9f, 0, 2.2f, 4.9f, 3}},
        {"mTau", &DebrisMaterial::mTau, {0.3f, 2.5f, 0.09f, 1.5f, 0.9f, 0.45f, 0.35f, 0.7f, 0.22f, 0.6f}},
        {"mInherit", &DebrisMaterial::mInherit, {2, 1.2f, 1.4f, 1.3f, 0.9f, 0.8f, 0.7f, 1.6f, 1.1f, 1}},
        {"mPop", &DebrisMaterial::mPop, {0.13f, 0.35f, 0.2f, 0.45f, 0.15f, 0.1f, 0.08f, 0.3f, 0.15f, 0.12f}},
        {"mSpin", &DebrisMaterial::mSpin, {3.5f, 6, 1.5f, 0, 0, 0.8f, 0, 0, 0, 0}},
        {"mFlutA", &DebrisMaterial::mFlutA, {0, 0, 0.28f, 0, 0, 0, 0, 0, 0, 0}},
        {"mFlutW", &DebrisMaterial::mFlutW, {0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"mStretch", &DebrisMaterial::mStretch, {0, 0, 0, 0.12f, 0.25f, 0, 0, 0.35f, 0.05f, 0}},
        {"mExpand", &DebrisMaterial::mExpand, {0, 0, 0, 0, 0, 2.2f, 0, 0, 0, 0}},
        {"mTwinkle", &DebrisMaterial::mTwinkle, {0, 0, 0, 0, 0, 0, 1, 0.3f, 0, 0}},
        {"mAdditive", &DebrisMaterial::mAdditive, {0, 0, 0, 0, 0, 0.5f, 1, 1, 0, 0}},
        {"mLife", &DebrisMaterial::mLife, {1.8f, 2.2f, 3, 1.4f, 1.6f, 2, 1, 0.9f, 1.6f, 1.2f}},
        {"mSizeMin", &DebrisMaterial::mSizeMin, {0.012f, 0.012f, 0.016f, 0.004f, 0.008f, 0.02f, 0.006f, 0.004f, 0.003f, 0.008f}},
        {"mSizeMax", &DebrisMaterial::mSizeMax, {0.034f, 0.03f, 0.032f, 0.012f, 0.022f, 0.045f, 0.016f, 0.01f, 0.007f, 0.02f}},
        {"mSpawn", &DebrisMaterial::mSpawn, {1, 1, 1, 2.2f, 1, 1.2f, 1.6f, 2, 3, 1.2f}},
        {"mDrip", &DebrisMaterial::mDrip, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
        {"mQuant", &DebrisMaterial::mQuant, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"mTurb", &DebrisMaterial::mTurb, {0, 0, 0, 0, 0, 0.25f, 0.05f, 0, 0.02f, 0}},
        {"mSizeBy", &DebrisMaterial::mSizeBy, {0.3f, 1, 0.5f, -1, -0.5f, 1, 0, -0.3f, 0, 0.5f}},
        {"mRest", &DebrisMaterial::mRest, {0.25f, 0.45f, 0.1f, 0.05f, 0, 0, 0, 0.5f, 0.2f, 0.3f}},
        {"mFric", &DebrisMaterial::mFric, {0.4f, 0.3f, 0.6f, 0.25f, 0.9f, 0.05f, 0, 0.2f, 0.5f, 0.3f}},
        {"mCollide", &DebrisMaterial::mCollide, {1, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
    };
    const int shapes[fx::kDebrisMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
    for (int m = 0; m < fx::kDebrisMaterialCount; ++m) {
        SCOPED_TRACE(kMaterialNames[m + kFragment]);
        for (const auto& row : rows) EXPECT_EQ(fx::kDebrisMaterials[m].*row.field, row.values[m]) << row.name;
        EXPECT_EQ(fx::kDebrisMaterials[m].mShape, shapes[m]) << "mShape";
    }
}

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
    int frame = MoveWithoutDebris(20);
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

// Inertia scales what a piece takes from the body at spawn: at 0 it takes
// neither the body's velocity nor the kick away from it, only its small
// random spread (at most 0.07 x 1.5 each way, faster for light pieces by up
// to 1 / sqrt(0.4)), and no depth velocity; at 1 the moving figure flings
// pieces well beyond that.
TEST_F(DebrisTest, InertiaScalesWhatAPieceTakesFromTheBodyAtSpawn) {
    const float spread = 0.07f * 1.5f / std::sqrt(0.4f) + 1e-4f;
    for (float inertia : {0.0f, 1.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        OpenProbe();
        ASSERT_TRUE(probe_);
        probe_->Set("Inertia", inertia);
        int frame = MoveWithoutDebris(20);
        SetMaterial(kFragment);
        int spawned = 0, beyond = 0;
        for (int count = 1; count <= 4; ++count, ++frame) {
            ASSERT_TRUE(MovingDiscFrame(frame));
            for (const Piece& p : DebrisState::Find().Read(count % 2)) {
                if (!p.spawned()) continue;
                ++spawned;
                const bool within = std::fabs(p.s[0][2]) * kAspect <= spread && std::fabs(p.s[0][3]) <= spread;
                beyond += !within;
                if (inertia == 0.0f) {
                    EXPECT_TRUE(within) << "velocity " << p.s[0][2] << ", " << p.s[0][3];
                    EXPECT_EQ(p.s[3][1], 0.0f) << "depth velocity";
                }
            }
        }
        EXPECT_GE(spawned, 8);
        if (inertia == 1.0f) EXPECT_GT(beyond, spawned / 2) << "the body's velocity and the kick";
        CloseProbe();
    }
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

// Where a piece's position lies inside a body: the body's outward normal
// there in true proportions, its velocity (0 for a body at rest) and how far
// the update pushes the piece back out.
struct BodyContact {
    float nx, ny, push;
};

// The live step on the CPU, in float, as the update shader runs it; without a
// contact the piece meets no body (an empty picture: nothing spawns either).
struct LiveModel {
    fx::DebrisMaterial m;
    float collide, ground, dt;
    float aspect = kAspect;

    // Piece `index` in the debris frame of `seed`; the turbulence kick uses
    // the hash, which the GPU may miss in the last bits now and then.
    void Step(Piece& p, int index, float seed, const BodyContact* body = nullptr) const {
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
        const float i = float(index), kick = m.mTurb * std::sqrt(dt) * 4.0f;
        vx += (H21(i, seed) - 0.5f) * kick / aspect;
        vy += (H21(seed, i + 5.0f) - 0.5f) * kick;
        x += ux * tau * (1.0f - k);
        y += gvy * dt + (uy - gvy) * tau * (1.0f - k);
        const float mCollide = m.mCollide * collide;
        if (body && mCollide > 0.0f && (1.0f - life) * m.mLife > 0.08f && std::fabs(z) < 0.28f) {
            const float nx = body->nx, ny = body->ny;
            const float vrx = vx * aspect, vry = vy;  // relative to a body at rest
            const float vn = vrx * nx + vry * ny;
            if (vn < 0.0f) {
                const float vtx = vrx - vn * nx, vty = vry - vn * ny;
                const float r = m.mRest * mCollide, fr = m.mFric * mCollide;
                vx = (-r * vn * nx + vtx * (1.0f - fr)) / aspect;
                vy = -r * vn * ny + vty * (1.0f - fr);
                spin += (vtx * ny - vty * nx) * 40.0f * fr;
                tiltV += std::fabs(vn) * 6.0f * fr;
            }
            x += nx / aspect * body->push * mCollide;
            y += ny * body->push * mCollide;
        }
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

// Solid under every Collide and Ground that matters, Solid and Gas Fire at
// other frame rates, then every material once: pieces placed in free
// flight, on and under the floor, at the walls, at the depth clamps and at
// the end of their life, each with the gravity its material draws, run six
// frames against the model.
TEST_F(DebrisTest, LiveStepMatchesTheModelOverSeveralFrames) {
    struct Case {
        int material;
        float collide, ground;
        int rate = 60;  // host frames per second
    };
    std::vector<Case> cases = {{kSolid, 0.5f, 1.0f},     {kSolid, 1.0f, 0.0f},       {kSolid, 0.0f, 1.0f},
                               {kSolid, 1.0f, 1.0f, 30}, {kGasFire, 1.0f, 1.0f, 120}};
    for (const MaterialPhysics& m : kPhysics) cases.push_back({m.material, 1.0f, 1.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kMaterialNames[c.material]) + " Collide " + std::to_string(c.collide) + " Ground " +
                     std::to_string(c.ground) + " at " + std::to_string(c.rate) + " frames/s");
        const MaterialPhysics& physics = PhysicsOf(c.material);
        OpenProbe();
        ASSERT_TRUE(probe_);
        probe_->SetStep(1.0 / c.rate);
        SetMaterial(c.material);
        probe_->Set("Collide", c.collide);
        probe_->Set("Ground", c.ground);
        const host::Image empty = Disc(0.5f, 0.5f, 0.0f);
        ASSERT_TRUE(probe_->Frame(empty));
        const DebrisState state = DebrisState::Find();
        ASSERT_TRUE(state.Exists());

        std::vector<Piece> pieces = state.Read(1);
        for (const Piece& p : pieces) ASSERT_EQ(p.life(), 0.0f) << "nothing to break off an empty picture";
        const float g = physics.typicalGravity();
        pieces[0] = MakePiece(0.5f, 0.7f, 0.1f, 0.2f, g);           // free flight
        pieces[1] = MakePiece(0.3f, 0.0406f, 0.05f, 0.0f, g);       // lands and settles
        pieces[2] = MakePiece(0.6f, 0.045f, 0.0f, -2.0f, g);        // lands and bounces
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
        pieces[10] = MakePiece(0.8f, -0.15f, 0.0f, -1.0f, g);       // below the floor line
        pieces[11] = MakePiece(0.45f, 0.06f, 0.0f, -0.3f, g);       // falls onto the floor
        pieces[12] = MakePiece(0.6f, 0.6f, -0.3f, 0.1f, g);         // towards a wall, far from either
        pieces[13] = MakePiece(0.4f, 0.6f, 0.3f, 0.1f, g);
        state.Write(1, pieces);

        const float collide = physics.collide * c.collide;
        const bool floor = c.ground > 0.5f && collide > 0.0f && g > 0.05f;
        const float floorY = 0.03f + 0.021f * 0.5f;  // MakePiece's size
        const LiveModel model{physics.Row(), c.collide, c.ground, float(1.0 / c.rate)};
        for (int frame = 2; frame <= 7; ++frame) {
            ASSERT_TRUE(probe_->Frame(empty));
            for (size_t i = 0; i < pieces.size(); ++i) model.Step(pieces[i], int(i), Seed(frame));
            const std::vector<Piece> gpu = state.Read(frame % 2);
            for (size_t i = 0; i < 14; ++i)
                for (int t = 0; t < 4; ++t)
                    for (int k = 0; k < 4; ++k)
                        EXPECT_NEAR(gpu[i].s[t][k], pieces[i].s[t][k], 2e-5f + 2e-5f * std::fabs(pieces[i].s[t][k]))
                            << "frame " << frame << " piece " << i << " S" << t << "[" << k << "]";
            if (pieces[1].s[0][3] == 0.0f) EXPECT_EQ(gpu[1].s[0][3], 0.0f) << "a slow landing settles exactly";
            if (floor)
                for (size_t i : {1, 2, 10, 11}) EXPECT_GE(gpu[i].y(), floorY - 1e-6f) << "piece " << i << " in the floor";
        }
        if (floor) {
            EXPECT_EQ(pieces[1].s[0][3], 0.0f) << "the model's slow landing settles";
            EXPECT_EQ(pieces[1].y(), floorY);
        }
        if (c.ground <= 0.5f || collide <= 0.0f)
            EXPECT_EQ(pieces[10].life(), 0.0f) << "without a floor a falling piece dies below -0.2";
        EXPECT_EQ(pieces[5].life(), 0.0f);
        CloseProbe();
    }
}

// Pieces at the body's depth that run into it bounce off its outline: the
// part of the velocity into the body reversed and scaled by the row's
// restitution times Collide, the part along it slowed by the friction times
// Collide and turned into spin and tilt, the piece pushed back out. Young
// pieces and pieces off the body's depth pass through. The body is the left
// half of the picture at rest, so its outward normal is (1, 0).
TEST_F(DebrisTest, BodyCollisionScalesRestitutionAndFrictionByCollide) {
    const struct {
        int material;
        float collide;
    } cases[] = {{kSolid, 1.0f}, {kSolid, 0.5f}, {kFragment, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kMaterialNames[c.material]) + " Collide " + std::to_string(c.collide));
        OpenProbe();
        ASSERT_TRUE(probe_);
        SetMaterial(kNone);
        for (int f = 0; f < 10; ++f) ASSERT_TRUE(probe_->Frame(HalfRed()));
        SetMaterial(c.material);
        probe_->Set("Collide", c.collide);
        ASSERT_TRUE(probe_->Frame(HalfRed()));
        const DebrisState state = DebrisState::Find();
        ASSERT_TRUE(state.Exists());
        std::vector<Piece> pieces = state.Read(1);
        ASSERT_EQ(Alive(pieces), 0) << "a body at rest throws nothing";

        pieces[0] = MakePiece(0.48f, 0.35f, -0.6f, 0.3f, 0.0f);  // into the body, grazing
        pieces[1] = MakePiece(0.48f, 0.45f, -0.6f, 0.3f, 0.0f);
        pieces[1].s[3][0] = 0.3f;                                  // off the body's depth
        pieces[2] = MakePiece(0.48f, 0.55f, -0.6f, 0.3f, 0.0f);
        pieces[2].s[1][0] = 0.99f;                                 // too young to collide
        pieces[3] = MakePiece(0.48f, 0.65f, 0.4f, 0.3f, 0.0f);    // leaving the body: only pushed
        state.Write(1, pieces);
        ASSERT_TRUE(probe_->Frame(HalfRed()));
        const std::vector<Piece> gpu = state.Read(0);

        // The push depends on the mask's small blur there: between its two ends.
        const LiveModel model{PhysicsOf(c.material).Row(), c.collide, 1.0f, 1.0f / 60.0f};
        const BodyContact leastPush{1.0f, 0.0f, 0.004f}, mostPush{1.0f, 0.0f, 0.019f};
        for (size_t i = 0; i < 4; ++i) {
            Piece least = pieces[i], most = pieces[i];
            model.Step(least, int(i), Seed(2), &leastPush);
            model.Step(most, int(i), Seed(2), &mostPush);
            for (int t = 0; t < 4; ++t)
                for (int k = 0; k < 4; ++k) {
                    if (t == 0 && k == 0) continue;
                    EXPECT_NEAR(gpu[i].s[t][k], least.s[t][k], 1e-4f + 1e-4f * std::fabs(least.s[t][k]))
                        << "piece " << i << " S" << t << "[" << k << "]";
                }
            EXPECT_GE(gpu[i].x(), least.x() - 1e-5f) << "piece " << i;
            EXPECT_LE(gpu[i].x(), most.x() + 1e-5f) << "piece " << i;
        }
        EXPECT_GT(gpu[0].s[0][2], 0.0f) << "bounced back out of the body";
        CloseProbe();
    }
}

// Gravity is drawn at spawn: weak (0.02 to 0.14) for a row's mG in [0, 0.5),
// else mG times 0.8 to 1.2, so Gas Fire's negative mG makes its pieces rise.
// One material per test: each opens its own session and runs 30 frames.
class DebrisGravityTest : public DebrisTest, public ::testing::WithParamInterface<int> {};

TEST_P(DebrisGravityTest, SpawnDrawsEachMaterialsGravityAndGasFireRises) {
    const MaterialPhysics& c = PhysicsOf(GetParam());
    SCOPED_TRACE(kMaterialNames[c.material]);
    OpenProbe();
    ASSERT_TRUE(probe_);
    SetMaterial(c.material);
    int spawned = 0;
    std::vector<float> spawnVy(96, 0.0f);
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_TRUE(MovingDiscFrame(frame));
        const std::vector<Piece> pieces = DebrisState::Find().Read((frame + 1) % 2);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            if (!p.spawned()) continue;
            ++spawned;
            spawnVy[i] = p.s[0][3];
            EXPECT_GE(p.s[1][1], c.gravityLo() - 1e-5f);
            EXPECT_LE(p.s[1][1], c.gravityHi() + 1e-5f);
        }
    }
    EXPECT_GT(spawned, 0);
    if (c.material == kGasFire) {
        // Since its spawn, each piece has gained upward speed, on average over the turbulence.
        float gained = 0.0f;
        int alive = 0;
        const std::vector<Piece> pieces = DebrisState::Find().Read(0);
        for (size_t i = 0; i < pieces.size(); ++i)
            if (pieces[i].life() > 0.0f && !pieces[i].spawned()) gained += pieces[i].s[0][3] - spawnVy[i], ++alive;
        ASSERT_GT(alive, 0);
        EXPECT_GT(gained / float(alive), 0.05f) << "the pieces climb";
    }
}

INSTANTIATE_TEST_SUITE_P(Materials, DebrisGravityTest, ::testing::Range(int(kFragment), int(kDigital) + 1),
                         [](const ::testing::TestParamInfo<int>& info) { return MaterialTestName(info.param); });

// The first debris frame counts 1, so its seed is 1.61803, the next ones
// count on: the pieces that spawn in a frame are those whose try draw
// h21(i, seed) passes, and they carry the phase h21(i, seed + 7) x 97. The chance to try is 0.6 x Debris x the
// material's spawn rate, capped at 0.95, which Water and Sand Dust reach at
// Debris 1: there pieces with draws far above 0.6 spawn too. The CPU hash
// may miss the GPU's now and then; a wrong seed would miss nearly always.
// Each spawned piece lives 0.6 to 1.4 times its material's life, spread
// over the whole span.
TEST_F(DebrisTest, DebrisFramesDrawWithTheSeedOfTheirCountUpToTheCap) {
    const struct {
        int material;
        float amount;
    } cases[] = {{kFragment, 0.5f}, {kWater, 1.0f}, {kSandDust, 1.0f}};
    float shortest = 2.0f, longest = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kMaterialNames[c.material]) + " at " + std::to_string(c.amount));
        OpenProbe();
        ASSERT_TRUE(probe_);
        int frame = MoveWithoutDebris(20);
        SetMaterial(c.material, c.amount);
        const float chance = std::min(c.amount * 0.6f * PhysicsOf(c.material).spawn, 0.95f);
        int spawned = 0, tried = 0, beyond = 0, phased = 0;
        float highestDraw = 0.0f;
        for (int count = 1; count <= 3; ++count, ++frame) {  // the first debris frame counts 1
            ASSERT_TRUE(MovingDiscFrame(frame));
            const float seed = Seed(count);
            const std::vector<Piece> pieces = DebrisState::Find().Read(count % 2);
            for (size_t i = 0; i < pieces.size(); ++i) {
                if (!pieces[i].spawned()) continue;
                ++spawned;
                const float draw = H21(float(i), seed), hx = H21(float(i), seed + 7.0f);
                tried += draw < chance;
                beyond += draw > chance + 0.01f;  // more than the hash's miss
                highestDraw = std::max(highestDraw, draw);
                phased += std::fabs(pieces[i].s[2][1] - hx * 97.0f) < 0.05f;
                const float lifeS = pieces[i].s[2][3];
                EXPECT_GE(lifeS, 0.6f);
                EXPECT_LE(lifeS, 1.4f);
                shortest = std::min(shortest, lifeS);
                longest = std::max(longest, lifeS);
            }
        }
        ASSERT_GE(spawned, 8);
        EXPECT_GE(tried, spawned * 9 / 10);
        EXPECT_EQ(beyond, 0);
        EXPECT_GE(phased, spawned * 9 / 10);
        EXPECT_GT(highestDraw, chance - 0.15f) << "pieces try up to the chance";
        CloseProbe();
    }
    EXPECT_LT(shortest, 0.7f);
    EXPECT_GT(longest, 1.3f);
}

// With the motion feature a still body drips only where the motion field's
// history is 0.3 or more: just after it stopped, from the outline it left;
// long after, nowhere. The probe shows the motion field as its opaque
// output, so the history under a fresh drip is the output there.
TEST_F(DebrisTest, WithTheMotionFeatureDripsFallOnlyWhereTheHistoryShowsMotion) {
    OpenProbe();
    ASSERT_TRUE(probe_);
    probe_->SetProbe(Probe::kMotion);
    probe_->Set("Inertia", 0.0f);  // the output shows the field where it lies, undisplaced
    const int frame = MoveWithoutDebris(20);
    const host::Image stopped = Disc(0.25f + 0.6f * float(frame - 1) / 60.0f, 0.5f, 0.2f);
    SetMaterial(kWater);
    int drips = 0, lateDrips = 0;
    for (int k = 0; k < 60; ++k) {
        ASSERT_TRUE(probe_->Frame(stopped));
        const Pixels out = probe_->Read();
        for (const Piece& p : DebrisState::Find().Read((k + 1) % 2)) {
            if (!p.spawned() || p.s[0][2] != 0.0f || p.s[0][3] != -0.05f) continue;
            ++drips;
            lateDrips += k >= 50;
            // The field is sampled at the drip's point, the output at pixel centres: the nearest ones bound it.
            float history = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = std::clamp(int(p.x() * kW) + dx, 0, kW - 1);
                    const int y = std::clamp(int(p.y() * kH) + dy, 0, kH - 1);
                    history = std::max(history, out.At(x, y)[0]);
                }
            EXPECT_GE(history, 0.3f - 1.0f / 255.0f) << "a drip at (" << p.x() << ", " << p.y() << ") frame " << k;
        }
    }
    EXPECT_GT(drips, 0) << "just after the stop the outline still shows motion";
    EXPECT_EQ(lateDrips, 0) << "long at rest";
}

// Two instances in one context share the debris source target, each filling
// and consuming it within its own frame: each shows its own picture, keeps
// its own pieces, one leaving does not take the target from the other, and
// the last leaves no GL object behind.
TEST_F(DebrisTest, TwoInstancesShareTheSourceTargetAndKeepTheirOwnPieces) {
    OpenProbe();
    ASSERT_TRUE(probe_);
    host::Session& session = probe_->session();
    const host::Instance first = session.instance(), second = session.AddInstance();
    ASSERT_TRUE(second);
    ASSERT_TRUE(session.SetInputPicture(HalfRed()));  // the host's input texture exists from here on
    const testsupport::GLObjects beforeFrames = testsupport::GLObjects::Snapshot();
    host::Plugin& plugin = session.plugin();
    auto set = [&](host::Instance instance, const std::string& name, float value) {
        for (uint32_t i = 0; i < plugin.ParameterCount(); ++i)
            if (const char* n = plugin.ParameterName(i); n && name == n) {
                session.BindHostState();
                plugin.SetParameter(instance, i, value);
                return;
            }
        FAIL() << name;
    };
    for (host::Instance instance : {first, second}) {
        set(instance, "Probe", float(Probe::kPicture));
        set(instance, "Scope", 1.0f);
        set(instance, "Mask_Source", 0.0f);
        set(instance, "Edge_Smooth", 0.0f);
        set(instance, "Material", float(kFragment));
        set(instance, "Debris", 1.0f);
    }
    const host::Image still = HalfRed();
    auto expectStill = [&](const char* when) {
        const Pixels out = probe_->Read();
        for (int y = 0; y < kH; y += 2)
            for (int x = 0; x < kW; x += 2) {
                const testsupport::Rgba expected = x < kW / 2 ? kRed : kClear;
                for (int k = 0; k < 4; ++k)
                    ASSERT_NEAR(out.At(x, y)[k], expected[k], 1.0f / 255.0f) << when << " (" << x << ", " << y << ")";
            }
    };
    int frame = 0;
    for (; frame < 24; ++frame) {
        const double time = 1.0 + frame / 60.0;
        ASSERT_TRUE(session.SetInputPicture(Disc(0.25f + 0.6f * float(frame) / 60.0f, 0.5f, 0.2f)));
        ASSERT_TRUE(session.RenderFrame(time, {}, first));
        ASSERT_TRUE(session.SetInputPicture(still));
        ASSERT_TRUE(session.RenderFrame(time, {}, second));
        expectStill("the second instance's own picture");
    }
    EXPECT_GT(Alive(DebrisState::Find(0).Read(frame % 2)), 0) << "the first throws pieces";
    EXPECT_EQ(Alive(DebrisState::Find(1).Read(frame % 2)), 0) << "the second, at rest, has none";

    // The first leaves; the second goes on with debris and its own picture.
    ASSERT_TRUE(session.RemoveInstance(first));
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(session.RenderFrame(2.0 + k / 60.0, {}, second));
        expectStill("after the first left");
    }
    EXPECT_TRUE(DebrisState::Find().Exists());
    ASSERT_TRUE(session.RemoveInstance(second));
    EXPECT_EQ(testsupport::GLObjects::Snapshot().Beyond(beforeFrames), "") << "left alive after the last instance";
}

// Pieces put where the test wants them over a picture whose left half is
// opaque red and right half transparent, drawn one frame later.
class DebrisRenderTest : public DebrisTest {
protected:
    // Pieces 0 .. placed.size() - 1 replaced, drawn for one frame into out_;
    // with `atlas`, every piece wears that picture atlas (RGBA8, 384 x 256).
    void Place(int material, const std::vector<Piece>& placed, const std::vector<uint8_t>* atlas = nullptr) {
        OpenProbe();
        ASSERT_TRUE(probe_);
        SetMaterial(material);
        ASSERT_TRUE(probe_->Frame(HalfRed()));
        if (atlas) ASSERT_EQ(DebrisState::PaintAtlases(*atlas), 2) << "both sides of one atlas";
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

// A piece with a higher index lies over the earlier ones of its layer, within
// one of the 24-piece words the render visits them in and across two: two
// droplets on one spot, one dark and one bright (their phase sets it), take
// the colour of whichever has the higher index.
TEST_F(DebrisRenderTest, HigherIndexLiesOverTheLowerOnes) {
    Piece dark = At(0.75f, 0.6f, 0.0f), bright = dark;
    dark.s[2][1] = 0.0f;       // shade 0.72
    bright.s[2][1] = 0.2839f;  // shade 1.22
    auto red = [&](const Piece& low, const Piece& high, size_t lowIndex, size_t highIndex) {
        std::vector<Piece> placed(highIndex + 1);
        placed[lowIndex] = low;
        placed[highIndex] = high;
        Place(kWater, placed);
        const float r = Centre(dark)[0];
        CloseProbe();
        return r;
    };
    const float darkPair = red(dark, dark, 0, 30), brightPair = red(bright, bright, 0, 30);
    ASSERT_GT(brightPair - darkPair, 0.1f) << "the two shades tell apart";
    for (const auto& [lowIndex, highIndex] : {std::pair<size_t, size_t>{0, 30}, {3, 17}}) {
        SCOPED_TRACE(testing::Message() << "pieces " << lowIndex << " and " << highIndex);
        const float darkOnTop = red(bright, dark, lowIndex, highIndex),
                    brightOnTop = red(dark, bright, lowIndex, highIndex);
        EXPECT_LT(std::fabs(darkOnTop - darkPair), std::fabs(darkOnTop - brightPair)) << darkOnTop;
        EXPECT_LT(std::fabs(brightOnTop - brightPair), std::fabs(brightOnTop - darkPair)) << brightOnTop;
    }
}

// A piece wears the picture of where it broke off, kept in a tile of the
// atlas that is its own: among red tiles, a green one shows as its piece,
// wherever the piece is. A Solid shard is a polygon of three, four or five
// sides, its phase picks which; its area against the circle through its
// corners tells how many.
TEST_F(DebrisRenderTest, PiecesWearTheirOwnAtlasTileAndShardsHaveThreeToFiveSides) {
    constexpr double kPi = 3.14159265358979;
    const int tile = DebrisState::kAtlasWidth / 12;
    std::vector<uint8_t> atlas(size_t(DebrisState::kAtlasWidth) * DebrisState::kAtlasHeight * 4);
    for (int y = 0; y < DebrisState::kAtlasHeight; ++y)
        for (int x = 0; x < DebrisState::kAtlasWidth; ++x) {
            const int index = (y / tile) * 12 + x / tile;
            uint8_t* p = &atlas[(size_t(y) * DebrisState::kAtlasWidth + size_t(x)) * 4];
            const bool own = index == 13 || index == 36 || index == 95;
            p[0] = own ? 0 : 255;
            p[1] = own ? 255 : 0;
            p[2] = 0;
            p[3] = 255;
        }
    struct Case {
        size_t index;  // 13, 36, 95: columns 1, 0, 11 of rows 1, 3, 7
        float phase;   // sides = 3 + floor(fract(0.37 phase) * 3)
        int sides;
    } cases[] = {{13, 0.1f, 3}, {36, 1.5f, 4}, {95, 2.5f, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "piece " << k.index << ", " << k.sides << " sides");
        std::vector<Piece> placed(k.index + 1);
        placed[k.index] = At(0.75f, 0.5f, 0.0f);
        placed[k.index].s[2][0] = 0.3f;
        placed[k.index].s[2][1] = k.phase;
        Place(kSolid, placed, &atlas);
        CloseProbe();
        const Pixels& out = out_;

        // Over the transparent half only the piece shows.
        const float cx = 0.75f * kW, cy = 0.5f * kH;
        double area = 0, reach = 0, red = 0, green = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = kW / 2 + 1; x < kW; ++x) {
                const testsupport::Rgba c = out.At(x, y);
                area += c[3];
                red += c[0];
                green += c[1];
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (c[3] > 0.5f) reach = std::max(reach, std::sqrt(dx * dx + dy * dy));
            }
        ASSERT_GT(area, 100.0) << "the shard is drawn";
        EXPECT_GT(green, 3.0 * red) << "its own tile: green " << green << ", red " << red;
        // A regular n-gon fills n sin(2 pi / n) / (2 pi) of its circle: 0.41, 0.64, 0.76 (0.83 for six).
        const double fill = area / (kPi * reach * reach);
        const double polygon = k.sides * std::sin(2.0 * kPi / k.sides) / (2.0 * kPi);
        EXPECT_NEAR(fill, polygon, 0.03) << "reach " << reach << " px, area " << area;
    }
}

// The contact shadow lies in the bottom 8 % of the picture, a soft ellipse
// under the piece on the line y = 0.03, five times wider than tall. A big
// near piece throws one tall enough to reach that edge, while its body is
// projected below the picture: over transparent output the shadow is the
// alpha, row by row.
TEST_F(DebrisRenderTest, ContactShadowFillsTheBottomEightPercentUnderThePiece) {
    Piece closePiece = At(0.625f, 0.16f, -1.0f);  // twice as large, centred at uv x 0.75
    closePiece.s[2][0] = 0.05f;
    Place(kSandDust, {closePiece});
    const float persp = 2.0f, size = 0.05f * persp, height = 0.16f - 0.03f;
    const float cx = kAspect * 0.5f + (0.625f * kAspect - kAspect * 0.5f) * persp;
    const int x = int(0.75f * kW);
    for (int y = 0; y < 12; ++y) {
        const float px = (float(x) + 0.5f) / kW * kAspect - cx, py = ((float(y) + 0.5f) / kH - 0.03f) * 5.0f;
        const float v = (float(y) + 0.5f) / kH;
        const float shadow =
            v < 0.08f ? std::exp(-(px * px + py * py) / (size * size * 2.0f)) * std::exp(-height * 12.0f) * 0.5f : 0.0f;
        EXPECT_NEAR(out_.At(x, y)[3], shadow, 1e-3f) << "row " << y;
    }
    EXPECT_GT(out_.At(x, 6)[3], 0.005f) << "the row below 8 % is shaded";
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

// A Sand Dust grain is a soft disc: solid to 0.7 of its size, fading out by
// 1.0, so it covers 0.727 of the circle of its size.
TEST_F(DebrisRenderTest, SandGrainIsASoftDiscOfItsSize) {
    const std::vector<uint8_t> white(size_t(DebrisState::kAtlasWidth) * DebrisState::kAtlasHeight * 4, 255);
    Piece grain = At(0.75f, 0.5f, 0.0f);
    grain.s[2][0] = 0.3f;
    Place(kSandDust, {grain}, &white);
    CloseProbe();
    double area = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = kW / 2 + 1; x < kW; ++x) area += out_.At(x, y)[3];
    const double size = 0.3 * kH;
    EXPECT_NEAR(area / (3.14159265 * size * size), 0.727, 0.03) << "area " << area << " px";
}

// A Leaf Paper piece sways from side to side as it flutters: its centre lies
// mFlutA / mFlutW sin(mFlutW age + phase) across from where it flies, 0.056
// picture heights (5 pixels) either way at the sway's ends, more near the
// camera as its perspective enlarges everything. The smallest leaf at the
// nearest depth is drawn whole there, not cut at the reach of a leaf far off.
TEST_F(DebrisRenderTest, LeafSwaysSideToSideAsItFlutters) {
    const std::vector<uint8_t> white(size_t(DebrisState::kAtlasWidth) * DebrisState::kAtlasHeight * 4, 255);
    // The step before the render takes 1/60 s off the life, over a lifetime of 3 s.
    const float life = 0.97f - (1.0f / 60.0f) / 3.0f, age = (1.0f - life) * 3.0f;
    const struct {
        float x, z, size;
    } cases[] = {{0.75f, 0.0f, 0.08f}, {0.62f, -1.09f, 0.016f}};
    for (const auto& k : cases)
        for (float side : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << "depth " << k.z << ", size " << k.size << ", side " << side);
            Piece leaf = At(k.x, 0.5f, k.z);
            leaf.s[2][0] = k.size;
            leaf.s[2][1] = 3.14159265f * 0.5f * side - 5.0f * age;  // sin(5 age + phase) = side
            Place(kLeafPaper, {leaf}, &white);
            CloseProbe();
            double area = 0, moment = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = kW / 2 + 1; x < kW; ++x) {
                    area += out_.At(x, y)[3];
                    moment += out_.At(x, y)[3] * (x + 0.5);
                }
            ASSERT_GT(area, 4.0);
            const float persp = 2.0f / std::max(2.0f + k.z, 0.35f);
            EXPECT_NEAR(moment / area, (0.5 + (k.x - 0.5) * persp) * kW + side * 0.28 / 5.0 * persp * kH, 0.2);
        }
}

// Fire and light have no outline: their glow reaches past the piece's own
// size, and the render skips no pixel there.
TEST_F(DebrisRenderTest, GlowReachesPastThePiecesSize) {
    for (int material : {kGasFire, kLight}) {
        SCOPED_TRACE(kMaterialNames[material]);
        Piece glowing = At(0.75f, 0.5f, 0.0f);
        glowing.s[2][0] = 0.1f;  // 9 pixels
        Place(material, {glowing});
        CloseProbe();
        const float cx = 0.75f * kW, cy = 0.5f * kH, size = 0.1f * kH;
        double beyond = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = kW / 2 + 1; x < kW; ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                if (d > 1.2f * size && d < 2.5f * size) beyond += out_.At(x, y)[3];
            }
        EXPECT_GT(beyond, 1.0) << "the glow between 1.2 and 2.5 sizes from the centre, summed";
    }
}

// Pieces of every size a material draws, small and large, near and far,
// tilted and turned, a few melting, each in a tile of its own colour, drawn
// over a transparent picture at width x height: the debris alone.
class DebrisScaleTest : public DebrisTest {
protected:
    static std::vector<Piece> Spread(int material) {
        const MaterialPhysics& m = PhysicsOf(material);
        std::vector<Piece> pool(96);
        Lcg next{11u};
        for (int i = 0; i < 48; ++i) {
            // The sizes the step can draw, sizeMin 0.4 to sizeMax 2, evenly in log.
            const float t = float(i % 12) / 11.0f;
            const float size = m.sizeMin * 0.4f * std::pow(m.sizeMax * 2.0f / (m.sizeMin * 0.4f), t);
            Piece p = MakePiece(0.06f + float(i % 8) * 0.125f + next() * 0.03f,
                                0.18f + float(i / 8) * 0.13f + next() * 0.03f, 0.0f, 0.0f, 0.0f, size);
            p.s[1] = {i % 7 == 3 ? 0.3f : 0.97f, 0.0f, next() * 6.3f, 0.0f};
            p.s[2][1] = next() * 97.0f;
            p.s[3] = {next() * 1.6f - 0.5f, 0.0f, next() * 3.0f, 0.0f};
            pool[size_t(i)] = p;
        }
        return pool;
    }
    // `pool`: these pieces instead of the spread.
    Pixels Render(int material, int width, int height, const std::vector<Piece>* pool = nullptr) {
        std::vector<uint8_t> atlas(size_t(DebrisState::kAtlasWidth) * DebrisState::kAtlasHeight * 4);
        const int tile = DebrisState::kAtlasWidth / 12;
        for (int y = 0; y < DebrisState::kAtlasHeight; ++y)
            for (int x = 0; x < DebrisState::kAtlasWidth; ++x) {
                const int index = (y / tile) * 12 + x / tile;
                uint8_t* p = &atlas[(size_t(y) * DebrisState::kAtlasWidth + size_t(x)) * 4];
                p[0] = uint8_t(60 + (index * 37) % 190);
                p[1] = uint8_t(60 + (index * 71) % 190);
                p[2] = uint8_t(60 + (index * 113) % 190);
                p[3] = 255;
            }
        ProbeTest::OpenProbe(ZYLI_PROBE_PLUGIN_PATH, width, height);
        if (!probe_) return {};
        probe_->SetProbe(Probe::kPicture);
        SetMaterial(material);
        const host::Image clear = testsupport::SolidImage(32, 18, 0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(probe_->Frame(clear));
        EXPECT_EQ(DebrisState::PaintAtlases(atlas), 2);
        DebrisState::Find().Write(1, pool ? *pool : Spread(material));
        EXPECT_TRUE(probe_->Frame(clear));
        Pixels out = probe_->Read();
        CloseProbe();
        return out;
    }
    // Mean |small - large averaged over its 4 x 4 pixels| per channel over
    // the pixels either shows a piece in, in 1/255; the worst channel.
    static double ScaledDownDifference(const Pixels& small, const Pixels& large, int* pieces) {
        double sum[4] = {0, 0, 0, 0};
        *pieces = 0;
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x) {
                testsupport::Rgba area = {0, 0, 0, 0};
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const testsupport::Rgba c = large.At(4 * x + i, 4 * y + j);
                        for (int k = 0; k < 4; ++k) area[k] += c[k] / 16.0f;
                    }
                const testsupport::Rgba s = small.At(x, y);
                if (s[3] < 0.5f / 255.0f && area[3] < 0.5f / 255.0f) continue;
                for (int k = 0; k < 4; ++k) sum[k] += std::fabs(s[k] - area[k]) * 255.0;
                ++*pieces;
            }
        return std::max({sum[0], sum[1], sum[2], sum[3]}) / std::max(*pieces, 1);
    }
};

// Drawn small, the debris is the same debris drawn four times larger and
// scaled down by area, pieces a pixel or two across included: their edges
// widen to the pixel's footprint instead of stepping between pixels, and keep
// the weight they have. The bound: a smoothstep 1.3 pixels wide differs from
// the ramp an area filter makes of a straight edge by 1.9/255 on average over
// the pixels the edge crosses (all slopes; 8.9 at 1 pixel, 8.2 at 1.6). At
// 320 x 180 a piece is 1 to 8 pixels across, nearly every pixel it shows in
// is an edge pixel and many hold two edges or a corner: twice that, 3.8; its
// inner rim, up to 45 % darker over a tenth of its size, is still one point
// a pixel, about 2 more: 6/255. At 160 x 90 most pieces are smaller than the
// footprint, which spreads a piece's weight over the 1.3 pixels around it
// where the area filter gives it to the one to four pixels it touches, about
// as much again: 10/255. The weight (the sum of alpha) agrees within 3 %, what
// summing point samples of a profile 1.3 pixels wide leaves. Before the band
// limit these were 13 to 31 and the blocks of "Digital", hard by design, are
// 28 to 42.
TEST_F(DebrisScaleTest, SmallRendersAreTheLargeOneScaledDown) {
    const struct {
        int width, height;
        double bound;
    } sizes[] = {{160, 90, 10.0}, {320, 180, 6.0}};
    for (int material : {kFragment, kSolid, kLeafPaper, kWater, kSandDust})
        for (const auto& k : sizes) {
            SCOPED_TRACE(testing::Message() << kMaterialNames[material] << " " << k.width << "x" << k.height);
            const Pixels small = Render(material, k.width, k.height),
                         large = Render(material, 4 * k.width, 4 * k.height);
            ASSERT_EQ(small.width, k.width);
            ASSERT_EQ(large.width, 4 * k.width);
            int pieces = 0;
            EXPECT_LE(ScaledDownDifference(small, large, &pieces), k.bound) << "in 1/255";
            EXPECT_GT(pieces, 100);
            double weightSmall = 0, weightLarge = 0;
            for (size_t i = 3; i < small.rgba.size(); i += 4) weightSmall += small.rgba[i];
            for (size_t i = 3; i < large.rgba.size(); i += 4) weightLarge += large.rgba[i] / 16.0;
            EXPECT_NEAR(weightSmall / weightLarge, 1.0, 0.03);
        }
}

// Pieces whose edges are 1.3 pixels wide or more, all but seen edge on, are
// drawn as they always were: each shape's edge in its plain form, a
// smoothstep of the design's width (the chunk's outline from its angle),
// gives the same picture within 1/255.
TEST_F(DebrisScaleTest, LargePiecesKeepTheDesignsEdges) {
    const struct {
        int material;
        const char* edge;   // as the render draws it
        const char* plain;  // the design's
        float size;         // so the edge is 1.3 pixels at least at 640 x 360
    } cases[] = {
        {kFragment, "m = roundEdge( r, rr - 0.03, 0.03, rayHalf( 0.03, pixelL, lf, r, k, fore ) );",
         "float th0 = satan( lf.y, lf.x );\n"
         "\t\tfloat rr0 = 0.72 + 0.14 * sin( th0 * 3.0 + ph ) + 0.08 * sin( th0 * 5.0 + ph * 1.7 );\n"
         "\t\tm = 1.0 - smoothstep( rr0 - 0.06, rr0, r );",
         0.22f},
        {kSolid, "m = roundEdge( r, 0.82 * rp - 0.015, 0.015, rayHalf( 0.015, pixelL, lf, r, k, fore ) );",
         "m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );", 0.3f},
        {kLeafPaper,
         "m = abs( lf.y ) <= 1.0 ? flatEdge( abs( lf.x ), w - 0.025, 0.025, edgeHalf( 0.025, pixelL, 1.0 / fore ) ) "
         ": 0.0;",
         "m = abs( lf.y ) <= 1.0 ? 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) : 0.0;", 0.3f},
        {kWater, "m = roundEdge( rq, 0.925, 0.075, edgeHalf( 0.075, pixelP / sz, gradQ ) );",
         "m = 1.0 - smoothstep( 0.85, 1.0, length( q ) );", 0.08f},
        {kSandDust, "m = roundEdge( length( l ), 0.85, 0.15, edgeHalf( 0.15, pixelL, 1.0 ) );",
         "m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );", 0.05f},
    };
    const int w = 640, h = 360;
    for (const auto& k : cases) {
        SCOPED_TRACE(kMaterialNames[k.material]);
        // The sizes hold a pixel in piece units, 1 / (360 size), under the
        // footprint that widens an edge: the steepest runs 2 / 0.9 faster than
        // r (a triangle's corner at the tilts below); a leaf's flutter tilts
        // it to 0.38 whatever its own tilt.
        std::vector<Piece> pool = Spread(k.material);
        for (int i = 0; i < 48; ++i) {
            Piece& p = pool[size_t(i)];
            p.s[2][0] = k.size * (1.0f + 0.3f * float(i % 4) / 3.0f) / std::min(2.0f / (2.0f + p.s[3][0]), 1.0f);
            p.s[3][2] = std::fmod(p.s[3][2], 0.45f) + (i % 2 ? 3.14159f : 0.0f);  // cos(tilt) over 0.9, either side
        }
        Pixels pictures[2];
        for (int plain = 0; plain < 2; ++plain) {
            std::unique_ptr<testsupport::ScopedShaderSourceEdit> edit;
            if (plain) edit = std::make_unique<testsupport::ScopedShaderSourceEdit>(k.edge, k.plain);
            pictures[plain] = Render(k.material, w, h, &pool);
            // The full render program and the variant for the shape.
            if (edit) EXPECT_EQ(edit->edited(), 2);
        }
        ASSERT_EQ(pictures[0].rgba.size(), size_t(w) * h * 4);
        float worst = 0.0f;
        int shown = 0;
        for (size_t i = 0; i < pictures[0].rgba.size(); ++i) {
            worst = std::max(worst, std::fabs(pictures[0].rgba[i] - pictures[1].rgba[i]));
            shown += i % 4 == 3 && pictures[1].rgba[i] > 0.5f;
        }
        EXPECT_LE(worst, 1.0f / 255.0f);
        EXPECT_GT(shown, w * h / 10);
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

// Every channel of `b` within 1/255 of `a`; else where the worst one lies.
void ExpectWithinOneStep(const Pixels& a, const Pixels& b, size_t frame) {
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    float worst = 0.0f;
    size_t at = 0;
    for (size_t k = 0; k < a.rgba.size(); ++k) {
        const float d = std::fabs(a.rgba[k] - b.rgba[k]);
        if (!(d <= worst)) worst = d, at = k;
    }
    EXPECT_LE(worst, 1.0f / 255.0f) << "frame " << frame << " pixel (" << (at / 4) % kW << ", " << (at / 4) / kW
                                    << ") channel " << at % 4;
}

// A full pool for the render: pieces on the borders of the 16-pixel screen
// tiles (every 0.1 across at 160 pixels), beside them, off every side, low
// over the floor, near and far, young and old, still and fast, some on top
// of each other.
std::vector<Piece> FullPool() {
    std::vector<Piece> pool(96);
    Lcg next{7u};
    for (int i = 0; i < 96; ++i) {
        const float x = float(i % 13) * 0.1f - 0.1f + (i % 3 == 0 ? 0.0f : (next() - 0.5f) * 0.08f);
        const float y = i % 4 == 0 ? 0.035f + next() * 0.1f : float(i / 13) * 0.16f - 0.06f + next() * 0.02f;
        Piece p = MakePiece(x, y, (next() - 0.5f) * 1.5f, (next() - 0.5f) * 1.5f, next() * 3.0f,
                            0.006f + next() * 0.04f);
        p.s[1] = {0.05f + next() * 0.95f, p.s[1][1], next() * 6.0f, (next() - 0.5f) * 8.0f};
        p.s[2][1] = next() * 97.0f;
        p.s[3] = {(next() - 0.5f) * 1.6f, 0.0f, next() * 3.0f, (next() - 0.5f) * 4.0f};
        pool[size_t(i)] = p;
    }
    // Pairs 24 or more apart on the same spot, so the layers show the order of the visit.
    for (size_t i = 48; i < 60; ++i) {
        pool[i].s[0] = pool[i - 48].s[0];
        pool[i].s[3][0] = pool[i - 48].s[3][0];
    }
    return pool;
}

// The render visits only the pieces binned for a pixel's screen tile; when
// the bins' target cannot be made it visits all 96. Both give the same
// picture within 1/255 for a full pool over a moving figure, material by
// material, and at the scaled render sizes, where the tiles are still the
// viewport's: a piece that reaches a pixel and is not visited shows.
struct BinsCase {
    int material;
    float renderScale;  // "Render_Scale" option
};
class DebrisBinsTest : public DebrisTest, public ::testing::WithParamInterface<BinsCase> {};

// A fresh probe whose pool is filled after the moving figure's first frame,
// then `count` frames of it, read back.
std::vector<Pixels> DebrisTest::FullPoolFrames(int material, int count, float renderScale, bool binsCutOut) {
    std::vector<Pixels> frames;
    OpenProbe();
    probe_->Set("Render_Scale", renderScale);
    SetMaterial(material);
    int frame = 0;
    EXPECT_TRUE(MovingDiscFrame(frame++));
    DebrisState::Find().Write(1, FullPool());
    for (int k = 0; k < count; ++k, ++frame) {
        EXPECT_TRUE(MovingDiscFrame(frame));
        frames.push_back(probe_->Read());
    }
    if (binsCutOut) {
        // The edited render program no longer reads its bins: its program object says so.
        const std::vector<std::string> problems = probe_->TakeProblems();
        EXPECT_FALSE(problems.empty());
        for (const std::string& p : problems)
            EXPECT_TRUE(p.find("`binTex`") != std::string::npos || p.find("`useBins`") != std::string::npos ||
                        p.find("`binCells`") != std::string::npos)
                << p;
    }
    CloseProbe();
    return frames;
}

TEST_P(DebrisBinsTest, BinnedRenderMatchesVisitingEveryPiece) {
    const int columns = (kW + 15) / 16, rows = (kH + 15) / 16;
    const BinsCase c = GetParam();
    // At full size the reference is the render without its bins' target; at
    // the scaled sizes it is the straightforward render, every piece in index
    // order by a plain loop, so the reference does not hang on how the bins'
    // target is sized nor on how the render walks its pieces.
    auto run = [&](int material, bool bins) {
        std::unique_ptr<testsupport::ScopedFailingTextureSize> noBins;
        std::unique_ptr<testsupport::ScopedShaderSourceEdit> plainLoop;
        if (!bins && c.renderScale == 0.0f)
            noBins = std::make_unique<testsupport::ScopedFailingTextureSize>(columns, rows, 0, 1 << 20);
        if (!bins && c.renderScale != 0.0f)
            plainLoop = std::make_unique<testsupport::ScopedShaderSourceEdit>(
                "uvec4 left = uvec4( bins );",
                "for( int i = 0; i < 96; ++i )\n\t\tdrawPiece( i, P, shiny );\n\tuvec4 left = uvec4( 0u );");
        std::vector<Pixels> frames = FullPoolFrames(material, 6, c.renderScale, plainLoop != nullptr);
        if (noBins) EXPECT_GT(noBins->failed(), 0);
        // The full render program and the variant for the material's shape.
        if (plainLoop) EXPECT_EQ(plainLoop->edited(), 2);
        return frames;
    };
    {
        const int material = c.material;
        const std::vector<Pixels> binned = run(material, true), every = run(material, false);
        ASSERT_EQ(binned.size(), every.size());
        for (size_t f = 0; f < binned.size(); ++f) ExpectWithinOneStep(binned[f], every[f], f);
        // The pool shows: many pixels differ from the picture the figure alone gives.
        const host::Image input = Disc(0.25f + 0.6f * 1.0f / 60.0f, 0.5f, 0.2f);
        int drawn = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) drawn += std::fabs(every[0].At(x, y)[3] - input.Pixel(x, y)[3] / 255.0f) > 0.02f;
        EXPECT_GT(drawn, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(MaterialsAndScales, DebrisBinsTest,
                         ::testing::Values(BinsCase{kFragment, 0.0f}, BinsCase{kLeafPaper, 0.0f},
                                           BinsCase{kWater, 0.0f}, BinsCase{kGasFire, 0.0f},
                                           BinsCase{kSparks, 0.0f}, BinsCase{kDigital, 0.0f},
                                           BinsCase{kSolid, 2.0f}, BinsCase{kSandDust, 3.0f}),
                         [](const ::testing::TestParamInfo<BinsCase>& info) {
                             const float scale = info.param.renderScale;
                             return MaterialTestName(info.param.material) +
                                    (scale == 2.0f ? "At75" : scale == 3.0f ? "At50" : "");
                         });

// The render reads the light around a pixel (four taps of the effect's
// output) and the floor's bounce light once, for the first piece that shows
// there. Reading both for every piece, as a straightforward render does,
// gives the same picture within 1/255: a full pool over a moving figure, 12
// frames of each material.
TEST_F(DebrisTest, LightReadOncePerPixelMatchesReadingItForEveryPiece) {
    const char* const kPerPieceLight =
        "vec2 ex = vec2( 0.05 / aspect, 0.0 );\n"
        "\tvec2 ey = vec2( 0.0, 0.05 );\n"
        "\tvec4 envS = texture( fxTex, uv + ex ) + texture( fxTex, uv - ex ) + texture( fxTex, uv + ey ) +"
        " texture( fxTex, uv - ey );\n"
        "\tvec3 env = unpm( envS / 4.0, vec3( 0.0 ) ) * min( envS.a / 4.0 + 0.15, 1.0 );\n"
        "\tvec3 floorLight = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env ) * 0.25;\n";
    auto run = [&](int material, bool perPiece) {
        std::unique_ptr<testsupport::ScopedShaderSourceEdit> edit;
        if (perPiece) edit = std::make_unique<testsupport::ScopedShaderSourceEdit>("readLight();", kPerPieceLight);
        std::vector<Pixels> frames = FullPoolFrames(material, 12);
        // The full render program and the variant for the material's shape.
        if (edit) EXPECT_EQ(edit->edited(), 2) << "the render programs were not given the per-piece reads";
        return frames;
    };
    for (int material = kFragment; material <= kDigital; ++material) {
        SCOPED_TRACE(kMaterialNames[material]);
        const std::vector<Pixels> once = run(material, false), perPiece = run(material, true);
        ASSERT_EQ(once.size(), perPiece.size());
        for (size_t f = 0; f < once.size(); ++f) ExpectWithinOneStep(once[f], perPiece[f], f);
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
