#include "diagnostics/pass_timer.h"

#include "platform/gl.h"

#include <cstdio>
#include <cstdlib>

namespace diag {
namespace {

constexpr int kReportEvery = 30;

// One process-wide set of stage timers, shared by every instance. Its queries
// are made in the first timed frame and never deleted: they live as long as
// the process, and at unload no context may be current.
struct PassTimes {
    bool on = std::getenv("FX_PASS_TIMES") != nullptr;  // read once, when the library loads
    bool created = false;
    GLuint queries[kStageCount] = {};
    bool used[kStageCount] = {};
    int active = -1;
    double sumsMs[kStageCount] = {};
    int frames = 0;
};

PassTimes g_passTimes;

}  // namespace

void PassTimerBegin(int stage) {
    PassTimes& t = g_passTimes;
    if (!t.on) return;
    if (stage < 0 || stage >= kStageCount) return;
    if (!t.created) {
        glGenQueries(kStageCount, t.queries);
        t.created = true;
    }
    if (t.active >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        t.active = -1;
    }
    glBeginQuery(GL_TIME_ELAPSED, t.queries[stage]);
    t.used[stage] = true;
    t.active = stage;
}

void PassTimerEndFrame() {
    PassTimes& t = g_passTimes;
    if (!t.on) return;
    if (t.active >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        t.active = -1;
    }
    for (int stage = 0; stage < kStageCount; ++stage) {
        if (!t.used[stage]) continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(t.queries[stage], GL_QUERY_RESULT, &nanoseconds);  // waits for the GPU
        t.sumsMs[stage] += static_cast<double>(nanoseconds) / 1e6;
        t.used[stage] = false;
    }
    t.frames += 1;
    if (t.frames % kReportEvery != 0) return;

    const double* s = t.sumsMs;
    const double n = kReportEvery;
    std::fprintf(stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                 s[kStab] / n, s[kFields] / n, s[kHist] / n, s[kPre] / n, s[kState] / n, s[kMain] / n,
                 s[kBlit] / n, s[kDebris] / n);
    for (double& sum : t.sumsMs) sum = 0.0;
}

}  // namespace diag
