// What one frame of the plug-in costs, and what it must never do per frame:
// allocate on the heap, look up a uniform location, read back from the GPU or
// wait on a query or the error flag. The benchmark interposes the plug-in's allocation and GL
// entry points (this program exports them), counts what the plug-in calls
// while frames run, and fails when a forbidden call shows up.
#include "bench/bench_session.h"
#include "bench/debris_pool.h"
#include "host/gl_api.h"
#include "host/session.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_pluginAllocations{0};
std::atomic<long> g_uniformLookups{0}, g_readBacks{0}, g_queryWaits{0}, g_stateQueries{0};
const void* g_pluginBase = nullptr;

bool CalledFromPlugin(const void* caller) { return bench::CalledFrom(g_pluginBase, caller); }

template <typename Fn>
Fn Real(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// ---- GL entry points GLEW resolves for the plug-in
PFNGLGETUNIFORMLOCATIONPROC realGetUniformLocation;
PFNGLGETQUERYOBJECTIVPROC realGetQueryObjectiv;
PFNGLGETQUERYOBJECTUI64VPROC realGetQueryObjectui64v;
PFNGLGETQUERYOBJECTUIVPROC realGetQueryObjectuiv;
PFNGLCLIENTWAITSYNCPROC realClientWaitSync;
PFNGLGETBUFFERSUBDATAPROC realGetBufferSubData;
PFNGLGETTEXTUREPARAMETERIVPROC realGetTextureParameteriv;

GLint APIENTRY CountedGetUniformLocation(GLuint program, const GLchar* name) {
    if (g_counting) ++g_uniformLookups;
    return realGetUniformLocation(program, name);
}
void APIENTRY CountedGetQueryObjectiv(GLuint id, GLenum pname, GLint* params) {
    if (g_counting) ++g_queryWaits;
    realGetQueryObjectiv(id, pname, params);
}
void APIENTRY CountedGetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* params) {
    if (g_counting) ++g_queryWaits;
    realGetQueryObjectui64v(id, pname, params);
}
void APIENTRY CountedGetQueryObjectuiv(GLuint id, GLenum pname, GLuint* params) {
    if (g_counting) ++g_queryWaits;
    realGetQueryObjectuiv(id, pname, params);
}
GLenum APIENTRY CountedClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    if (g_counting) ++g_queryWaits;
    return realClientWaitSync(sync, flags, timeout);
}
void APIENTRY CountedGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    if (g_counting) ++g_readBacks;
    realGetBufferSubData(target, offset, size, data);
}

void APIENTRY CountedGetTextureParameteriv(GLuint texture, GLenum pname, GLint* params) {
    if (g_counting) ++g_stateQueries;
    realGetTextureParameteriv(texture, pname, params);
}

using AnyFn = void (*)();

AnyFn Wrap(const char* name, AnyFn real) {
    if (!real) return real;
#define ZYLI_WRAP(fn, var, counted)                    \
    if (std::strcmp(name, fn) == 0) {                  \
        var = reinterpret_cast<decltype(var)>(real);   \
        return reinterpret_cast<AnyFn>(counted);       \
    }
    ZYLI_WRAP("glGetUniformLocation", realGetUniformLocation, CountedGetUniformLocation)
    ZYLI_WRAP("glGetQueryObjectiv", realGetQueryObjectiv, CountedGetQueryObjectiv)
    ZYLI_WRAP("glGetQueryObjectui64v", realGetQueryObjectui64v, CountedGetQueryObjectui64v)
    ZYLI_WRAP("glGetQueryObjectuiv", realGetQueryObjectuiv, CountedGetQueryObjectuiv)
    ZYLI_WRAP("glClientWaitSync", realClientWaitSync, CountedClientWaitSync)
    ZYLI_WRAP("glGetBufferSubData", realGetBufferSubData, CountedGetBufferSubData)
    ZYLI_WRAP("glGetTextureParameteriv", realGetTextureParameteriv, CountedGetTextureParameteriv)
#undef ZYLI_WRAP
    return real;
}

}  // namespace

// ---- interposed exports: the plug-in's loader and its direct GL 1.x calls bind here
extern "C" {

// GLX arrives with the plug-in's GLEW, outside the global scope RTLD_NEXT sees.
static void* GlxLibrary() {
    static void* glx = dlopen("libGLX.so.0", RTLD_LAZY);
    return glx;
}

AnyFn glXGetProcAddressARB(const GLubyte* name) {
    static auto real = reinterpret_cast<AnyFn (*)(const GLubyte*)>(dlsym(GlxLibrary(), "glXGetProcAddressARB"));
    return Wrap(reinterpret_cast<const char*>(name), real(name));
}
AnyFn glXGetProcAddress(const GLubyte* name) {
    static auto real = reinterpret_cast<AnyFn (*)(const GLubyte*)>(dlsym(GlxLibrary(), "glXGetProcAddress"));
    return Wrap(reinterpret_cast<const char*>(name), real(name));
}

void glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
    static auto real = Real<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels");
    if (g_counting && CalledFromPlugin(__builtin_return_address(0))) ++g_readBacks;
    real(x, y, w, h, format, type, pixels);
}
void glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    static auto real = Real<void (*)(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage");
    if (g_counting && CalledFromPlugin(__builtin_return_address(0))) ++g_readBacks;
    real(target, level, format, type, pixels);
}
void glFinish() {
    static auto real = Real<void (*)()>("glFinish");
    if (g_counting && CalledFromPlugin(__builtin_return_address(0))) ++g_queryWaits;
    real();
}
void glGetIntegerv(GLenum pname, GLint* data) {
    static auto real = Real<void (*)(GLenum, GLint*)>("glGetIntegerv");
    if (g_counting && CalledFromPlugin(__builtin_return_address(0))) ++g_stateQueries;
    real(pname, data);
}
GLboolean glIsTexture(GLuint texture) {
    static auto real = Real<GLboolean (*)(GLuint)>("glIsTexture");
    if (g_counting && CalledFromPlugin(__builtin_return_address(0))) ++g_stateQueries;
    return real(texture);
}
// Reading the error flag waits for the driver's queue on threaded drivers.
GLenum glGetError() {
    static auto real = Real<GLenum (*)()>("glGetError");
    if (g_counting && CalledFromPlugin(__builtin_return_address(0))) ++g_queryWaits;
    return real();
}

}  // extern "C"

// ---- heap allocations made by the plug-in's code
// Under AddressSanitizer the allocator is the sanitizer's: it checks that each
// block is freed the way it was made, which a partial override here (the driver
// also uses the nothrow and aligned forms) would break. The plain build counts.
#if !defined(ZYLI_SANITIZED_BUILD)
void* operator new(std::size_t size) {
    if (g_counting && CalledFromPlugin(__builtin_return_address(0))) ++g_pluginAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (g_counting && CalledFromPlugin(__builtin_return_address(0))) ++g_pluginAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

// Frames of an open session with the counters of forbidden calls per frame
// (all must stay 0); `debrisPool` fills the debris pool after the warm-up.
void CountFrames(benchmark::State& state, host::Session& session, host::FrameSettings& frame,
                 bool debrisPool = false) {
    g_pluginBase = bench::PluginBase(session);
    double t = 0.0;
    // Warm-up: targets, lazily compiled programs and pooled targets appear here.
    for (int i = 0; i < 3; ++i) {
        frame.time = t += 1.0 / 60.0;
        session.RenderFrame(frame);
    }
    if (debrisPool) bench::FillDebrisPool();  // the frame count so far is odd (3)
    glFinish();

    g_pluginAllocations = g_uniformLookups = g_readBacks = g_queryWaits = g_stateQueries = 0;
    long frames = 0;
    for (auto _ : state) {
        g_counting = true;
        frame.time = t += 1.0 / 60.0;
        const bool ok = session.RenderFrame(frame);
        g_counting = false;
        glFinish();  // the host's, outside the counted window: include GPU time
        if (!ok) state.SkipWithError("frame failed");
        ++frames;
    }
    const double n = static_cast<double>(frames ? frames : 1);
    state.counters["allocs/frame"] = static_cast<double>(g_pluginAllocations) / n;
    state.counters["uniformLookups/frame"] = static_cast<double>(g_uniformLookups) / n;
    state.counters["readBacks/frame"] = static_cast<double>(g_readBacks) / n;
    state.counters["queryWaits/frame"] = static_cast<double>(g_queryWaits) / n;
    state.counters["stateQueries/frame"] = static_cast<double>(g_stateQueries) / n;
    if (g_pluginAllocations || g_uniformLookups || g_readBacks || g_queryWaits)
        state.SkipWithError("the frame path allocated, looked up a uniform, read back or waited");
    session.Close();
}

// One benchmark per output size: frames of the plug-in at defaults.
void BM_Frame(benchmark::State& state) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    auto session = bench::OpenSession(state, ZYLI_PLUGIN_PATH, static_cast<int>(state.range(0)),
                                      static_cast<int>(state.range(1)), 640, 360);
    if (!session) return;

    // Render_Scale option; with range(3) set, also Scope "Person" and
    // Motion_Mode "Motion": the stabiliser and the reveal history run too.
    // range(4): the "Material" option, at Debris 1.
    const float renderScale = static_cast<float>(state.range(2));
    const float every = state.range(3) ? 1.0f : 0.0f;
    const float material = static_cast<float>(state.range(4));
    const host::ParameterValue look[] = {{21, renderScale}, {18, every}, {7, every}, {15, material}, {12, 1.0f}};
    host::FrameSettings frame;
    frame.parameters = look;
    frame.parameterCount = 5;
    CountFrames(state, *session, frame, material > 0.0f);
}

// A test effect with echoes, pre-pass and three state iterations a frame.
void BM_MemoryFrame(benchmark::State& state) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    setenv("ZYLI_MEMORY_PROBE", "echoes=4 pre state=3", 1);
    auto session = bench::OpenSession(state, ZYLI_PROBE_MEMORY_PLUGIN_PATH, static_cast<int>(state.range(0)),
                                      static_cast<int>(state.range(1)), 640, 360);
    if (!session) return;
    host::FrameSettings frame;
    CountFrames(state, *session, frame);
}

}  // namespace

// width, height, Render_Scale option (0 Auto, 1 Full, 2 75%, 3 50%), stabiliser and reveal on,
// Material option (0 no debris, 2 Fragment with a full pool in flight)
BENCHMARK(BM_Frame)->Args({640, 360, 0, 0, 0})->Args({640, 360, 0, 0, 2})->Args({640, 360, 0, 1, 0})
    ->Args({1280, 720, 0, 0, 0})->Args({1920, 1080, 0, 0, 0})->Args({1920, 1080, 0, 0, 2})
    ->Args({1920, 1080, 3, 0, 0})->Args({1920, 1080, 3, 1, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MemoryFrame)->Args({640, 360})->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
