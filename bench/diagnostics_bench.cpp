// What the diagnostics cost a frame. Off (no FX_PERF, no marker, no
// FX_PASS_TIMES) a frame may read the monotonic clock once and must make no
// GL query; on, the log reads it twice and keeps a ring of eight timestamp
// queries. Clock reads are counted by interposing clock_gettime (this program
// exports it) and keeping only calls made from the plug-in's own code; query
// objects are counted with glIsQuery over the first names of the context.
#include "bench/bench_session.h"
#include "host/gl_api.h"
#include "host/session.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

std::atomic<bool> g_countClock{false};
std::atomic<long> g_pluginClockReads{0};
std::atomic<const void*> g_diagPluginBase{nullptr};

bool FromPlugin(const void* caller) { return bench::CalledFrom(g_diagPluginBase, caller); }

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
    using ClockFn = int (*)(clockid_t, struct timespec*);
    static const ClockFn real = reinterpret_cast<ClockFn>(dlsym(RTLD_NEXT, "clock_gettime"));
    if (g_countClock && FromPlugin(__builtin_return_address(0))) ++g_pluginClockReads;
    return real(clock, now);
}

namespace {

// Query objects among the first names; a name becomes one when a query is
// first recorded into it.
int QueryObjects() {
    int count = 0;
    for (GLuint name = 1; name <= 1024; ++name) count += glIsQuery(name) ? 1 : 0;
    return count;
}

// A home with no documents folder, so no marker of the machine's user
// applies; removed again when the program ends.
struct EmptyHomeFolder {
    EmptyHomeFolder() {
        char pattern[] = "/tmp/zyli-bench-home-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~EmptyHomeFolder() {
        if (!path.empty()) rmdir(path.c_str());
    }
    std::string path;
};

const std::string& EmptyHome() {
    static const EmptyHomeFolder home;
    return home.path;
}

void RunDiagnosticsFrames(benchmark::State& state, bool perfOn) {
    if (getenv("FX_PASS_TIMES")) {
        state.SkipWithError("run without FX_PASS_TIMES: it is read once, when the library loads");
        return;
    }
    setenv("HOME", EmptyHome().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    setenv("XDG_CONFIG_HOME", (EmptyHome() + "/.config").c_str(), 1);
    if (perfOn)
        setenv("FX_PERF", "1", 1);
    else
        unsetenv("FX_PERF");

    auto session = bench::OpenSession(state, ZYLI_PLUGIN_PATH, 64, 36, 64, 36);
    if (!session) return;
    g_diagPluginBase = bench::PluginBase(*session);

    // Warm-up: targets and programs appear; four frames fill the timestamp ring.
    double t = 0.0;
    for (int i = 0; i < 4; ++i) session->RenderFrame(t += 1.0 / 60.0);
    glFinish();

    g_pluginClockReads = 0;
    long frames = 0;
    for (auto _ : state) {
        g_countClock = true;
        const bool ok = session->RenderFrame(t += 1.0 / 60.0);
        g_countClock = false;
        glFinish();
        if (!ok) state.SkipWithError("frame failed");
        ++frames;
    }
    const double clockReads = static_cast<double>(g_pluginClockReads) / static_cast<double>(frames ? frames : 1);
    const int queries = QueryObjects();
    state.counters["clockReads/frame"] = clockReads;
    state.counters["queryObjects"] = queries;
    g_diagPluginBase = nullptr;
    session->Close();

    const double expectedReads = perfOn ? 2.0 : 1.0;
    const int expectedQueries = perfOn ? 8 : 0;
    if (clockReads != expectedReads || queries != expectedQueries)
        state.SkipWithError(perfOn ? "the log on: expected 2 clock reads a frame and 8 timestamp queries"
                                   : "diagnostics off: expected 1 clock read a frame and no query");
    if (perfOn) {
        // The process-wide reading is kept for 3 s: let the "on" expire so
        // that later benchmarks in this process run with the log off.
        unsetenv("FX_PERF");
        std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    }
}

void BM_DiagnosticsOff(benchmark::State& state) { RunDiagnosticsFrames(state, false); }
// The same frames with the log on: proves the counting sees the plug-in.
void BM_PerfLogOn(benchmark::State& state) { RunDiagnosticsFrames(state, true); }

}  // namespace

BENCHMARK(BM_DiagnosticsOff)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PerfLogOn)->Unit(benchmark::kMillisecond)->Iterations(10);
