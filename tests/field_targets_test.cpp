// The field passes on a GPU that behaves like a real one: fresh texture
// memory holds garbage (llvmpipe zero-fills, which hides a missing clear), a
// target can fail to be made and a program can fail to compile. Garbage must
// never reach the picture; a target that cannot be made costs that pass one
// frame (or, on the field grid, the frame) and the next frame tries again; the
// reveal program that fails is not tried again until Clean.
#include "tests/support/probe_session.h"
#include "tests/support/shader_faults.h"
#include "tests/support/texture_faults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::Probe;
using testsupport::ProbeSession;

std::unique_ptr<ProbeSession> OpenProbe(int width = 480, int height = 16) {
    std::string error;
    auto probe = ProbeSession::Open(ZYLI_PROBE_PLUGIN_PATH, width, height, &error);
    EXPECT_TRUE(probe) << error;
    return probe;
}

void CloseProbe(ProbeSession& probe) {
    probe.session().Close();
    const std::vector<std::string> problems = probe.TakeProblems();
    EXPECT_TRUE(problems.empty()) << testsupport::JoinLines(problems);
}

// A cut-out square sliding over a matte that is all but transparent (alpha
// 3/255, no colour): the stabiliser's colour fallback reads its previous
// frame there from the very first frame.
host::Image CutOut(int frame) {
    host::Image picture = testsupport::SolidImage(960, 32, 0.0f, 0.0f, 0.0f, 3.0f / 255.0f);
    for (int y = 8; y < 24; ++y)
        for (int x = 300 + 6 * frame; x < 332 + 6 * frame; ++x)
            testsupport::PutPixel(picture, x, y, 0.9f, 0.6f, 0.3f, 1.0f);
    return picture;
}

// Stabiliser and motion reveal on, every field in use.
void Configure(ProbeSession& probe, Probe what) {
    probe.SetProbe(what);
    probe.Set("Scope", 1.0f);
    probe.Set("Edge_Smooth", 0.8f);
    probe.Set("Motion_Mode", 1.0f);
    probe.Set("Motion", what == Probe::kSolid ? 1.0f : 0.002f);
}

std::vector<testsupport::Pixels> RenderSequence(Probe what, int frames) {
    std::vector<testsupport::Pixels> outputs;
    auto probe = OpenProbe();
    if (!probe) return outputs;
    Configure(*probe, what);
    for (int f = 0; f < frames; ++f) {
        EXPECT_TRUE(probe->Frame(CutOut(f)));
        outputs.push_back(probe->Read());
    }
    CloseProbe(*probe);
    return outputs;
}

TEST(FieldTargets, GarbageInFreshTargetsNeverReachesThePicture) {
    const struct {
        Probe what;
        const char* name;
    } probes[] = {
        {Probe::kSolid, "motion reveal (reveal history)"},
        {Probe::kInput, "stabilised input (colour fallback)"},
        {Probe::kField, "mask field"},
        {Probe::kMotion, "motion field"},
        {Probe::kPhysics, "physics field"},
    };
    const int frames = 5;
    for (const auto& p : probes) {
        const std::vector<testsupport::Pixels> clean = RenderSequence(p.what, frames);
        std::vector<testsupport::Pixels> dirty;
        {
            testsupport::ScopedGarbageTextureMemory garbage;
            dirty = RenderSequence(p.what, frames);
        }
        ASSERT_EQ(clean.size(), dirty.size());
        for (size_t f = 0; f < clean.size(); ++f) {
            size_t differing = 0, first = 0;
            for (size_t i = 0; i < clean[f].rgba.size(); ++i)
                if (!(clean[f].rgba[i] == dirty[f].rgba[i]) && differing++ == 0) first = i;
            EXPECT_EQ(differing, 0u) << p.name << ", frame " << f + 1 << ": first at pixel " << first / 4
                                     << " channel " << first % 4 << ": " << dirty[f].rgba[first] << " instead of "
                                     << clean[f].rgba[first];
        }
    }
}

// Allocations on the 480 x 16 field grid: field, blur, mask field 0 and 1,
// motion field 0 and 1, physics 0, spring 0, physics 1, spring 1; then the
// physics' signal taps, the grid with a border of 3 texels.
TEST(FieldTargets, AFieldGridTargetThatCannotBeMadeFailsTheFrameAndTheNextTriesAgain) {
    struct Allocation {
        int width, height, which;
    };
    for (const Allocation a : {Allocation{480, 16, 0}, {480, 16, 3}, {480, 16, 5}, {480, 16, 9}, {486, 22, 0}}) {
        SCOPED_TRACE("allocation " + std::to_string(a.which) + " of " + std::to_string(a.width) + " x " +
                     std::to_string(a.height) + " fails");
        auto probe = OpenProbe();
        ASSERT_TRUE(probe);
        probe->SetProbe(Probe::kField);
        const host::Image grey = testsupport::SolidImage(960, 32, 0.5f, 0.5f, 0.5f, 1.0f);
        {
            testsupport::ScopedFailingTextureSize failing(a.width, a.height, a.which, 1);
            EXPECT_FALSE(probe->Frame(grey));
            EXPECT_EQ(failing.failed(), 1);
            const testsupport::Pixels nothing = probe->Read();
            EXPECT_EQ(nothing.At(240, 8)[3], 0.0f) << "a failed frame draws nothing";
            EXPECT_TRUE(probe->Frame(grey)) << "the next frame makes the grid";
        }
        const testsupport::Rgba field = probe->Read().At(240, 8);
        EXPECT_EQ(field[0], 1.0f) << "Full Frame mask";
        EXPECT_NEAR(field[3], 128.0f / 255.0f, 1e-3f) << "luma";
        CloseProbe(*probe);
    }
}

// At "50%" of 480 x 16 the stabiliser is 240 x 16: its first allocation of
// that size fails, so the frame goes on with the host texture (960 x 32).
TEST(FieldTargets, AStabiliserTargetThatCannotBeMadeSkipsTheStabiliserForOneFrame) {
    auto probe = OpenProbe();
    ASSERT_TRUE(probe);
    probe->SetProbe(Probe::kInputSize);
    probe->Set("Scope", 1.0f);
    probe->Set("Edge_Smooth", 0.8f);
    probe->Set("Render_Scale", 3.0f);
    const host::Image grey = testsupport::SolidImage(960, 32, 0.5f, 0.5f, 0.5f, 1.0f);
    testsupport::ScopedFailingTextureSize failing(240, 16, 0, 1);
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_TRUE(probe->Frame(grey)) << "frame " << frame;
        const testsupport::Rgba size = probe->Read().At(240, 8);
        const float wantWidth = frame == 1 ? 960.0f : 240.0f;
        EXPECT_NEAR(size[0] * 1000.0f, wantWidth, 3.0f) << "frame " << frame;
    }
    EXPECT_EQ(failing.failed(), 1);
    CloseProbe(*probe);
}

// The reveal pair comes after the host's input texture and the stabiliser's
// two sides, all 960 x 32. When it cannot be made the reveal skips that frame
// and starts over in the next, so its warm-up ends one frame later.
TEST(FieldTargets, ARevealTargetThatCannotBeMadeSkipsTheRevealForOneFrame) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "reveal pair fails once" : "reveal pair made at once");
        auto probe = OpenProbe();
        ASSERT_TRUE(probe);
        Configure(*probe, Probe::kSolid);
        testsupport::ScopedFailingTextureSize failing(960, 32, 3, fail ? 1 : 0);
        const int firstReveal = fail ? 4 : 3;
        for (int frame = 1; frame <= 5; ++frame) {
            ASSERT_TRUE(probe->Frame(CutOut(frame))) << "frame " << frame;
            // the square's front edge, just moved there: the effect's green once the reveal is warm
            const int front = (300 + 6 * frame + 31) / 2;
            const testsupport::Rgba got = probe->Read().At(front, 8);
            if (frame < firstReveal)
                EXPECT_NEAR(got[1], 0.6f, 0.01f) << "the input during the warm-up, frame " << frame;
            else
                EXPECT_NEAR(got[1], 1.0f, 0.01f) << "the effect where it moves, frame " << frame;
        }
        EXPECT_EQ(failing.failed(), fail ? 1 : 0);
        CloseProbe(*probe);
    }
}

// kRevealFS is the only source that declares `histTex`. Its compile fails in
// the first reveal frame: the reveal never runs (the input shows where the
// picture moves) and is not compiled again, while the stabiliser goes on.
TEST(FieldTargets, ARevealProgramThatFailsIsNotTriedAgainAndTheFrameGoesOn) {
    auto probe = OpenProbe();
    ASSERT_TRUE(probe);
    Configure(*probe, Probe::kSolid);
    {
        testsupport::ScopedFailingShaderSource failing("histTex");
        ASSERT_TRUE(probe->Frame(CutOut(1)));
        EXPECT_EQ(failing.refused(), 1);
        // The driver reports the failed compile; nothing else may show up.
        for (const std::string& problem : probe->TakeProblems())
            EXPECT_NE(problem.find("shader compiler"), std::string::npos) << problem;

        for (int frame = 2; frame <= 5; ++frame) {
            ASSERT_TRUE(probe->Frame(CutOut(frame)));
            const int front = (300 + 6 * frame + 31) / 2;
            EXPECT_NEAR(probe->Read().At(front, 8)[1], 0.6f, 0.01f) << "no reveal, frame " << frame;
        }
        EXPECT_EQ(failing.refused(), 1) << "not compiled again";

        probe->SetProbe(Probe::kInputSize);
        probe->Set("Motion", 0.002f);
        probe->Set("Render_Scale", 3.0f);
        ASSERT_TRUE(probe->Frame(CutOut(6)));
        EXPECT_NEAR(probe->Read().At(240, 8)[0] * 1000.0f, 240.0f, 3.0f) << "the stabiliser still runs, at 50%";
        EXPECT_EQ(failing.refused(), 1);
    }
    CloseProbe(*probe);
}

}  // namespace
