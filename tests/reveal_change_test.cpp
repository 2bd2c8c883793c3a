// The reveal history as the plug-in draws it (which texels changed, once per
// texel, then the count around each texel from that map) against the
// straightforward form that compares all nine neighbours in both frames for
// every pixel, on the same noisy frames, borders included.
#include "host/gl_context.h"
#include "shaders/field_shaders.h"
#include "shaders/pass_shaders.h"
#include "tests/support/one_pass_reveal.h"
#include "tests/support/shader_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// 8-bit values as the stabilised targets hold them.
float Byte(std::mt19937& random) { return float(random() % 256u) / 255.0f; }

// A premultiplied frame of noise; `keep` of its texels equal `base`'s.
std::vector<float> NoisyFrame(std::mt19937& random, int width, int height, const std::vector<float>* base,
                              double keep) {
    std::vector<float> rgba(size_t(width) * height * 4);
    std::bernoulli_distribution kept(keep);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        if (base && kept(random)) {
            for (int c = 0; c < 4; ++c) rgba[i + c] = (*base)[i + c];
            continue;
        }
        const float alpha = random() % 3u == 0 ? 0.0f : Byte(random);
        for (int c = 0; c < 3; ++c) rgba[i + c] = std::round(Byte(random) * alpha * 255.0f) / 255.0f;
        rgba[i + 3] = alpha;
    }
    return rgba;
}

TEST(RevealChange, TwoDrawsMatchComparingEveryNeighbourInBothFrames) {
    std::string error;
    auto context = host::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;

    struct Case {
        int width, height;
        double keep;  // share of texels that did not change
        float sens, warm, decay;
    } cases[] = {
        {23, 17, 0.5, 0.6f, 1.0f, 0.92f},   // every count 0..9 shows up
        {23, 17, 0.85, 0.6f, 1.0f, 0.5f},   // mostly still: counts near the threshold
        {23, 17, 0.5, 0.6f, 0.0f, 0.92f},   // warming up: only the decayed history
        {31, 9, 0.3, 0.05f, 1.0f, 0.99f},   // a high threshold
        {4, 3, 0.5, 1.0f, 1.0f, 0.92f},     // every texel is a border texel
        {1, 1, 0.0, 0.6f, 1.0f, 0.92f},
    };
    std::mt19937 random(20261214);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", keep " + std::to_string(c.keep));
        const std::vector<float> previous = NoisyFrame(random, c.width, c.height, nullptr, 0.0);
        const std::vector<float> current = NoisyFrame(random, c.width, c.height, &previous, c.keep);
        std::vector<float> history(previous.size(), 0.0f);
        for (size_t i = 0; i < history.size(); i += 4) history[i] = Byte(random);
        probe::FloatTexture cur(c.width, c.height, current, GL_LINEAR);
        probe::FloatTexture prev(c.width, c.height, previous, GL_LINEAR);
        probe::FloatTexture hist(c.width, c.height, history, GL_LINEAR);
        const float thr = 0.14f - 0.11f * c.sens;
        const float texel[2] = {1.0f / float(c.width), 1.0f / float(c.height)};

        probe::ShaderProbe reference(testsupport::kOnePassRevealFS, c.width, c.height, fx::kPassVS);
        probe::ShaderProbe change(fx::kRevealChangeFS, c.width, c.height, fx::kPassVS);
        probe::ShaderProbe reveal(fx::kRevealFS, c.width, c.height, fx::kPassVS);
        ASSERT_TRUE(reference.ok() && change.ok() && reveal.ok()) << reference.log() << change.log() << reveal.log();
        for (probe::ShaderProbe* p : {&reference, &change, &reveal}) {
            p->BindTexture("curTex", 0, cur.id());
            p->BindTexture("prevTex", 1, prev.id());
            p->BindTexture("histTex", 2, hist.id());
            p->SetVec2("texel", texel[0], texel[1]);
            p->SetFloat("thr", thr);
            p->SetFloat("decay", c.decay);
            p->SetFloat("warm", c.warm);
        }
        const std::vector<float> changed = change.Run();
        probe::FloatTexture changeMap(c.width, c.height, changed, GL_LINEAR);
        reveal.BindTexture("changeTex", 3, changeMap.id());
        const std::vector<float> want = reference.Run(), got = reveal.Run();

        int misses = 0, raised = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const probe::Pixel g = probe::ShaderProbe::At(got, c.width, x, y);
                const probe::Pixel w = probe::ShaderProbe::At(want, c.width, x, y);
                if (w[0] > probe::ShaderProbe::At(history, c.width, x, y)[0] * c.decay + 0.01f) ++raised;
                for (int channel = 0; channel < 4; ++channel)
                    if (std::fabs(g[channel] - w[channel]) > 1e-5f && ++misses <= 5)
                        ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << channel << " is " << g[channel]
                                      << ", want " << w[channel];
            }
        EXPECT_EQ(misses, 0);
        if (c.warm > 0.0f && c.keep < 0.9 && c.width > 1) EXPECT_GT(raised, 0) << "the case shows raw motion";
    }
}

// The plug-in writes the change map as the stabiliser's second output. It
// must equal the change pass above run on the two stabilised frames: the
// stabiliser's colour as its 8-bit target stores it, and the previous side.
TEST(RevealChange, StabiliserSecondOutputIsTheChangeOfItsStoredColour) {
    std::string error;
    auto context = host::GLContext::Create(&error);
    ASSERT_TRUE(context) << error;
    struct Case {
        int width, height;
        double keep;
        float sens, amin, warm;
    } cases[] = {
        // Many texels, so that some lie within half an 8-bit step of the
        // threshold, where the stored colour and the computed one disagree.
        {256, 64, 0.5, 0.6f, 0.3f, 1.0f},   // damped alpha: the stored colour is not the input's
        {256, 64, 0.85, 0.6f, 0.3f, 0.0f},  // warming up: the input's alpha as it is
        {31, 9, 0.3, 0.05f, 1.0f, 1.0f},   // a high threshold
        {1, 1, 0.0, 1.0f, 0.3f, 1.0f},
    };
    std::mt19937 random(20261215);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", keep " + std::to_string(c.keep));
        const std::vector<float> previous = NoisyFrame(random, c.width, c.height, nullptr, 0.0);
        const std::vector<float> input = NoisyFrame(random, c.width, c.height, &previous, c.keep);
        probe::FloatTexture in(c.width, c.height, input, GL_LINEAR);
        probe::FloatTexture prev(c.width, c.height, previous, GL_LINEAR);
        const float thr = 0.14f - 0.11f * c.sens;

        probe::ShaderProbe stabiliser(fx::kStabChangeFS, c.width, c.height, fx::kPassVS);
        ASSERT_TRUE(stabiliser.ok()) << stabiliser.log();
        stabiliser.BindTexture("inputTexture", 0, in.id());
        stabiliser.BindTexture("prevTex", 1, prev.id());
        stabiliser.SetFloat("amin", c.amin);
        stabiliser.SetFloat("warm", c.warm);
        stabiliser.SetFloat("thr", thr);
        std::vector<float> stored = stabiliser.Run();
        const std::vector<float> changed = stabiliser.SecondOutput();
        for (float& v : stored) v = std::round(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f) / 255.0f;

        probe::FloatTexture cur(c.width, c.height, stored, GL_LINEAR);
        probe::ShaderProbe change(fx::kRevealChangeFS, c.width, c.height, fx::kPassVS);
        ASSERT_TRUE(change.ok()) << change.log();
        change.BindTexture("curTex", 0, cur.id());
        change.BindTexture("prevTex", 1, prev.id());
        change.SetFloat("thr", thr);
        const std::vector<float> want = change.Run();

        int misses = 0, ones = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const float g = probe::ShaderProbe::At(changed, c.width, x, y)[0];
                const float w = probe::ShaderProbe::At(want, c.width, x, y)[0];
                ones += w > 0.5f;
                if (g != w && ++misses <= 5)
                    ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << g << ", want " << w;
            }
        EXPECT_EQ(misses, 0);
        if (c.keep < 0.9 && c.width > 1) EXPECT_GT(ones, 0) << "the case has changed texels";
    }
}

}  // namespace
