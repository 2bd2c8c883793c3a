// The whole frame side by side with the floor every effect pays: one
// full-screen copy (read the input once, write an RGBA8 target of the same
// size once), drawn by the same process in the same context, interleaved
// copy, frame, copy, frame ..., each piece between two glFinish calls. The
// ratio frame / copy is what this driver says about the sampling and
// arithmetic a frame asks for per pixel; printed as Markdown tables.
//
//   zyli_side_by_side [--pairs N] [--sizes 640x360,1920x1080] [--cases defaults,motion]
//
// Per stage: the plug-in's own pass timing (FX_PASS_TIMES, read once when the
// library loads) runs in a child process of this program, so the timed pairs
// above never pay for its queries; the child times its copies with the same
// kind of GPU query, so each stage reads as a ratio to the copy as well.
#include "bench/debris_pool.h"
#include "host/gl_api.h"
#include "host/session.h"
#include "shaders/pass_shaders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// ---- the copy pass: the plug-in's own blit fragment over one triangle

const char* const kCopyVS = R"(#version 410 core
out vec2 uv;
void main()
{
	// One triangle over the whole target, no vertex buffer.
	vec2 corner = vec2( ( gl_VertexID << 1 ) & 2, gl_VertexID & 2 );
	uv = corner;
	gl_Position = vec4( corner * 2.0 - 1.0, 0.0, 1.0 );
}
)";

GLuint CompileStage(GLenum kind, const char* text) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// Program, vertex array, target texture and framebuffer of one copy, owned together.
class CopyPass {
public:
    CopyPass(int width, int height) : width_(width), height_(height) {
        const GLuint vs = CompileStage(GL_VERTEX_SHADER, kCopyVS), fs = CompileStage(GL_FRAGMENT_SHADER, fx::kBlitFS);
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        ok_ = linked != 0;
        glProgramUniform1i(program_, glGetUniformLocation(program_, "src"), 0);
        glGenVertexArrays(1, &vertexArray_);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        ok_ = ok_ && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~CopyPass() {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &target_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteProgram(program_);
    }
    CopyPass(const CopyPass&) = delete;
    CopyPass& operator=(const CopyPass&) = delete;

    bool ok() const { return ok_; }

    // Draws `source` into the target; leaves program, vertex array and unit 0
    // unbound. The caller binds the host framebuffer again.
    void Draw(GLuint source) const {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, width_, height_);
        glUseProgram(program_);
        glBindVertexArray(vertexArray_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        glUseProgram(0);
    }

private:
    int width_, height_;
    GLuint program_ = 0, vertexArray_ = 0, target_ = 0, framebuffer_ = 0;
    bool ok_ = false;
};

// The plug-in under test: this build's, or another given with --plugin.
std::string& PluginPath() {
    static std::string path = ZYLI_PLUGIN_PATH;
    return path;
}

// ---- the cases

struct NamedValue {
    const char* name;
    float value;
};

struct Case {
    const char* key;
    const char* label;
    std::vector<NamedValue> parameters;
    bool fullDebrisPool;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"defaults", "defaults", {}, false},
        {"studio", "Studio 3D", {{"Studio_3D", 1.0f}}, false},
        {"motion", "motion reveal (Motion_Mode Motion)", {{"Motion_Mode", 1.0f}}, false},
        {"scale50", "Render_Scale 50 %", {{"Render_Scale", 3.0f}}, false},
        {"fragment", "debris Fragment, full pool", {{"Material", 2.0f}, {"Debris", 1.0f}}, true},
        {"sparks", "debris Sparks at Debris 1", {{"Material", 9.0f}, {"Debris", 1.0f}}, false},
    };
    return cases;
}

const Case* FindCase(const std::string& key) {
    for (const Case& c : Cases())
        if (key == c.key) return &c;
    return nullptr;
}

// ---- the session and its moving figure

constexpr int kFigurePositions = 8;

// A soft-edged opaque disc on a transparent ground, at one of a few places
// along a horizontal path, coloured with a noise the samplers cannot cache.
host::Image FigurePicture(int width, int height, int position) {
    host::Image picture(width, height);
    const float w = float(width), h = float(height);
    const float cx = w * (0.35f + 0.3f * float(position) / float(kFigurePositions - 1));
    const float cy = h * 0.5f, radius = h * 0.3f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
            const float d = std::hypot(float(x) - cx, float(y) - cy);
            const float alpha = std::clamp((radius - d) / (0.02f * h) + 0.5f, 0.0f, 1.0f);
            for (int c = 0; c < 3; ++c) picture.rgba[i + size_t(c)] = uint8_t((i + size_t(c)) * 37 % 251);
            picture.rgba[i + 3] = uint8_t(std::lround(alpha * 255.0f));
        }
    return picture;
}

class Bench {
public:
    static std::unique_ptr<Bench> Open(int width, int height, const Case& look, std::string* error) {
        std::unique_ptr<Bench> bench(new Bench);
        host::SessionOptions options;
        options.pluginPath = PluginPath();
        options.width = width;
        options.height = height;
        options.checkCalls = false;
        options.clearBeforeFrame = false;  // time the plug-in, not the host
        bench->session_ = host::Session::Create(options, error);
        if (!bench->session_) return nullptr;
        for (int i = 0; i < kFigurePositions; ++i) bench->figure_.push_back(FigurePicture(width, height, i));
        if (!bench->session_->SetInputPicture(bench->figure_[0])) {
            *error = "input picture";
            return nullptr;
        }
        host::Plugin& plugin = bench->session_->plugin();
        for (const NamedValue& wanted : look.parameters) {
            uint32_t index = 0;
            for (; index < plugin.ParameterCount(); ++index) {
                const char* name = plugin.ParameterName(index);
                if (name && std::strcmp(name, wanted.name) == 0) break;
            }
            if (index == plugin.ParameterCount()) {
                *error = std::string("no parameter ") + wanted.name;
                return nullptr;
            }
            bench->parameters_.push_back({index, wanted.value});
        }
        bench->copy_ = std::make_unique<CopyPass>(width, height);
        bench->session_->BindHostState();
        if (!bench->copy_->ok()) {
            *error = "copy pass";
            return nullptr;
        }
        // Targets and programs appear in the first frames; the debris pool is
        // filled after an odd number of them.
        for (int i = 0; i < 3; ++i) bench->Frame();
        if (look.fullDebrisPool) bench::FillDebrisPool();
        glFinish();
        return bench;
    }

    ~Bench() {
        copy_.reset();
        if (session_) session_->Close();
    }

    // The next figure position goes up before the frame, outside any timing.
    void NextPicture() {
        const host::Image& picture = figure_[size_t(frames_ % kFigurePositions)];
        glBindTexture(GL_TEXTURE_2D, session_->input().id());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        picture.rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    bool Frame() {
        host::FrameSettings settings;
        settings.time = double(++frames_) / 60.0;
        settings.barPhase = host::BarPhase(settings.time, settings.bpm);
        settings.parameters = parameters_.data();
        settings.parameterCount = parameters_.size();
        return session_->RenderFrame(settings);
    }

    void Copy() {
        copy_->Draw(session_->input().id());
        session_->BindHostState();
    }

    // A copy of another size, for ratios against one fixed copy.
    void CopyWith(const CopyPass& copy, GLuint source) {
        copy.Draw(source);
        session_->BindHostState();
    }

private:
    Bench() = default;
    std::unique_ptr<host::Session> session_;
    std::unique_ptr<CopyPass> copy_;
    std::vector<host::Image> figure_;
    std::vector<host::ParameterValue> parameters_;
    long frames_ = 0;
};

template <typename Fn>
double FinishedMs(Fn&& piece) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    piece();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct PairResult {
    double ratio = 0.0, copyMs = 0.0, frameMs = 0.0;
    bool ok = false;
};

PairResult RunPairs(int width, int height, const Case& look, int pairs) {
    PairResult result;
    std::string error;
    auto bench = Bench::Open(width, height, look, &error);
    if (!bench) {
        std::fprintf(stderr, "%dx%d %s: %s\n", width, height, look.key, error.c_str());
        return result;
    }
    std::vector<double> ratios, copies, frames;
    bool ok = true;
    for (int i = 0; i < pairs; ++i) {
        const double copy = FinishedMs([&] { bench->Copy(); });
        bench->NextPicture();
        const double frame = FinishedMs([&] { ok = bench->Frame() && ok; });
        copies.push_back(copy);
        frames.push_back(frame);
        ratios.push_back(frame / std::max(copy, 1e-6));
    }
    result.ok = ok;
    result.ratio = Median(ratios);
    result.copyMs = Median(copies);
    result.frameMs = Median(frames);
    return result;
}

// ---- per stage, in a child process with FX_PASS_TIMES set

constexpr const char* kStageNames[] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};
constexpr int kStages = 8;
constexpr int kTimedFrames = 30;  // the plug-in reports the mean of every 30 frames

struct StageResult {
    double ms[kStages] = {};
    double copyMs = 0.0, copy1080Ms = 0.0;
    bool ok = false;
};

// GPU time of one piece by a time-elapsed query, the measure the plug-in's
// stage timing uses. The wait is fine here: the child only reports.
class ElapsedQuery {
public:
    ElapsedQuery() { glGenQueries(1, &query_); }
    ~ElapsedQuery() { glDeleteQueries(1, &query_); }
    ElapsedQuery(const ElapsedQuery&) = delete;
    ElapsedQuery& operator=(const ElapsedQuery&) = delete;

    template <typename Fn>
    double Ms(Fn&& piece) {
        glBeginQuery(GL_TIME_ELAPSED, query_);
        piece();
        glEndQuery(GL_TIME_ELAPSED);
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &nanoseconds);
        return double(nanoseconds) / 1e6;
    }

private:
    GLuint query_ = 0;
};

// The child: frames until the plug-in's report covers only timed frames,
// with copies of this size and of 1920 x 1080 timed the same way in between.
int RunStageChild(int width, int height, const Case& look) {
    std::string error;
    auto bench = Bench::Open(width, height, look, &error);
    if (!bench) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const host::Image reference = FigurePicture(1920, 1080, 0);
    host::InputTexture referenceInput;
    referenceInput.Upload(reference);
    const CopyPass reference1080(1920, 1080);
    ElapsedQuery query;
    double copySum = 0.0, copy1080Sum = 0.0;
    // 3 warm-up frames so far: 27 more end the first report, 30 the second.
    for (int i = 0; i < 2 * kTimedFrames - 3; ++i) {
        copySum += query.Ms([&] { bench->Copy(); });
        copy1080Sum += query.Ms([&] { bench->CopyWith(reference1080, referenceInput.id()); });
        bench->NextPicture();
        if (!bench->Frame()) return 1;
    }
    std::fflush(stderr);
    std::printf("copy ms: %.4f %.4f\n", copySum / (2 * kTimedFrames - 3), copy1080Sum / (2 * kTimedFrames - 3));
    return 0;
}

// This program's own file, for the child.
std::string SelfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

StageResult RunStages(const std::string& self, int width, int height, const Case& look) {
    StageResult result;
    const std::string command = std::string("FX_PASS_TIMES=1 '") + self + "' --stage-child " + std::to_string(width) +
                                " " + std::to_string(height) + " " + look.key + " '" + PluginPath() + "' 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return result;
    char line[512];
    int reports = 0;
    bool copies = false;
    while (std::fgets(line, sizeof line, child)) {
        StageResult& r = result;
        if (std::sscanf(line, "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf debris %lf",
                        &r.ms[0], &r.ms[1], &r.ms[2], &r.ms[3], &r.ms[4], &r.ms[5], &r.ms[6], &r.ms[7]) == 8)
            ++reports;  // the last report wins: it covers timed frames only
        else if (std::sscanf(line, "copy ms: %lf %lf", &r.copyMs, &r.copy1080Ms) == 2)
            copies = true;
    }
    result.ok = pclose(child) == 0 && reports == 2 && copies;
    return result;
}

// ---- the tables

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

struct Size {
    int width, height;
};

std::string Ratio(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value >= 100.0 ? "%.0fx" : value >= 10.0 ? "%.1fx" : "%.2fx", value);
    return text;
}

void PrintDriver() {
    std::string error;
    host::SessionOptions options;
    options.pluginPath = PluginPath();
    auto session = host::Session::Create(options, &error);
    if (!session) return;
    std::printf("Driver: %s, OpenGL %s\n\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    session->Close();
}

int Usage() {
    std::fprintf(stderr, "usage: zyli_side_by_side [--pairs N>=9] [--sizes WxH,...] [--cases key,...] [--plugin file.so] [--no-stages]\n"
                         "cases:");
    for (const Case& c : Cases()) std::fprintf(stderr, " %s", c.key);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    if (argc == 6 && std::strcmp(argv[1], "--stage-child") == 0) {
        PluginPath() = argv[5];
        const Case* look = FindCase(argv[4]);
        return look ? RunStageChild(std::atoi(argv[2]), std::atoi(argv[3]), *look) : 2;
    }
    unsetenv("FX_PASS_TIMES");  // the timed pairs run without the plug-in's queries

    int pairs = 11;
    std::vector<Size> sizes = {{640, 360}, {1920, 1080}, {3840, 2160}};
    std::vector<const Case*> cases;
    for (const Case& c : Cases()) cases.push_back(&c);
    bool stages = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--pairs" && hasValue) {
            pairs = std::atoi(argv[++i]);
        } else if (arg == "--sizes" && hasValue) {
            sizes.clear();
            for (const std::string& s : Split(argv[++i])) {
                Size size{0, 0};
                if (std::sscanf(s.c_str(), "%dx%d", &size.width, &size.height) != 2 || size.width < 1 ||
                    size.height < 1)
                    return Usage();
                sizes.push_back(size);
            }
        } else if (arg == "--cases" && hasValue) {
            cases.clear();
            for (const std::string& key : Split(argv[++i])) {
                if (!FindCase(key)) return Usage();
                cases.push_back(FindCase(key));
            }
        } else if (arg == "--plugin" && hasValue) {
            PluginPath() = argv[++i];
        } else if (arg == "--no-stages") {
            stages = false;
        } else {
            return Usage();
        }
    }
    if (pairs < 9 || sizes.empty() || cases.empty()) return Usage();

    PrintDriver();
    bool allOk = true;

    // Frame / copy, one row per case, one column per size.
    std::map<std::pair<int, const Case*>, PairResult> pairsBySize;
    std::printf("Frame / copy: median over %d interleaved pairs of the ratio of one frame to one full-screen copy "
                "(each piece between two glFinish calls).\n\n| case |",
                pairs);
    for (const Size& s : sizes) std::printf(" %d x %d |", s.width, s.height);
    std::printf("\n|---|");
    for (size_t i = 0; i < sizes.size(); ++i) std::printf("---|");
    std::printf("\n");
    std::fflush(stdout);
    std::string milliseconds = "Medians in ms, frame / copy:\n\n| case |";
    for (const Size& s : sizes) milliseconds += " " + std::to_string(s.width) + " x " + std::to_string(s.height) + " |";
    milliseconds += "\n|---|" + std::string(sizes.size() * 4, '-');
    for (size_t i = 4; i < milliseconds.size(); ++i)
        if (milliseconds.compare(i, 4, "----") == 0) milliseconds.replace(i, 4, "---|");
    for (const Case* look : cases) {
        std::printf("| %s |", look->label);
        milliseconds += std::string("\n| ") + look->label + " |";
        for (const Size& s : sizes) {
            const PairResult r = RunPairs(s.width, s.height, *look, pairs);
            allOk = allOk && r.ok;
            std::printf(" %s |", r.ok ? Ratio(r.ratio).c_str() : "failed");
            char cell[64];
            std::snprintf(cell, sizeof cell, " %.1f / %.2f |", r.frameMs, r.copyMs);
            milliseconds += cell;
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("\n%s\n\n", milliseconds.c_str());

    const std::string self = SelfPath();
    if (stages) {
        // Per stage: mean GPU time over 30 frames / mean GPU time of the copy.
        std::printf("Per stage: the plug-in's pass timing (FX_PASS_TIMES), mean of %d frames, as a ratio to a "
                    "copy of the same size timed the same way; the last column is the fields stage against a "
                    "1920 x 1080 copy.\n\n| case | size |",
                    kTimedFrames);
        for (const char* name : kStageNames) std::printf(" %s |", name);
        std::printf(" all stages | fields / 1080p copy |\n|---|---|");
        for (int i = 0; i < kStages + 2; ++i) std::printf("---|");
        std::printf("\n");
        for (const Case* look : cases)
            for (const Size& s : sizes) {
                const StageResult r = RunStages(self, s.width, s.height, *look);
                allOk = allOk && r.ok;
                std::printf("| %s | %d x %d |", look->label, s.width, s.height);
                if (!r.ok || r.copyMs <= 0.0 || r.copy1080Ms <= 0.0) {
                    std::printf(" failed |\n");
                    continue;
                }
                double all = 0.0;
                for (double ms : r.ms) {
                    all += ms;
                    std::printf(" %s |", ms > 0.0 ? Ratio(ms / r.copyMs).c_str() : "-");
                }
                std::printf(" %s | %s |\n", Ratio(all / r.copyMs).c_str(), Ratio(r.ms[1] / r.copy1080Ms).c_str());
                std::fflush(stdout);
            }
    }
    return allOk ? 0 : 1;
}
