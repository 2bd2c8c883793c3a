// What the field passes cost as the output grows: they run on a grid 480
// texels wide whatever the output size, so their time should stay flat from
// 640 x 360 to 3840 x 2160 while the whole frame's grows with the pixels.
// The test effect ZyliProbeInertia (generic inertia on, like the LED Frame
// effect) times itself when `Timing` is on: glFinish before the frame, after
// the field passes and after the frame; `Timing`'s display text reports the
// last frame as "<fields ms> <frame ms>". Read, never asserted.
#include "bench/bench_session.h"
#include "host/gl_api.h"
#include "host/session.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kTiming = 1;  // the probe's second parameter

void BM_FieldPasses(benchmark::State& state) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    // The host hands a picture of the output's size.
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto session = bench::OpenSession(state, ZYLI_PROBE_INERTIA_PLUGIN_PATH, width, height, width, height);
    if (!session) return;

    const host::Instance instance = session->instance();
    session->plugin().SetParameter(instance, kTiming, 1.0f);
    double t = 0.0;
    for (int i = 0; i < 3; ++i) session->RenderFrame(t += 1.0 / 60.0);  // targets and programs appear here

    // The least time is the one least disturbed by whatever else runs on the machine.
    double fieldsMs = 0.0, frameMs = 0.0, fieldsLeast = 1e30, frameLeast = 1e30;
    long frames = 0;
    for (auto _ : state) {
        if (!session->RenderFrame(t += 1.0 / 60.0)) state.SkipWithError("frame failed");
        const char* text = session->plugin().ParameterDisplay(instance, kTiming);
        double fields = 0.0, frame = 0.0;
        if (!text || std::sscanf(text, "%lf %lf", &fields, &frame) != 2) state.SkipWithError("no timing");
        fieldsMs += fields;
        frameMs += frame;
        fieldsLeast = std::min(fieldsLeast, fields);
        frameLeast = std::min(frameLeast, frame);
        ++frames;
    }
    const double n = static_cast<double>(frames ? frames : 1);
    state.counters["fields_ms"] = fieldsMs / n;
    state.counters["frame_ms"] = frameMs / n;
    state.counters["fields_least_ms"] = fieldsLeast;
    state.counters["frame_least_ms"] = frameLeast;
    state.counters["Mpixels"] = static_cast<double>(width) * height / 1e6;
    session->Close();
}

}  // namespace

BENCHMARK(BM_FieldPasses)->Args({640, 360})->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)->Iterations(8);
