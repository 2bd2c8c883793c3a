// Each stage of a zyli-render run alone, at the tool's own code: the input
// (a clip decoded ahead, or the bundled sample drawn), the upload, the
// plug-in's frame, the read-back (glReadPixels as it was, and the ring of
// pixel pack buffers the tool reads through) and the encoder (an mp4 written
// as the tool writes it, its conversion on the writer's thread). A stage is
// timed with nothing else running in it: a glFinish closes each GL one, and
// the encoder takes frames the plug-in drew before. Compare the slowest
// stage with the whole run (zyli-render with the same --size and --frames)
// to see how far the overlap gets. Printed as a Markdown table: frames a
// second, and CPU seconds (the encoder's process included) for the frames.
//
//   zyli_tool_stages [-i CLIP] [--size 640x360] [--frames 60] [--runs 3]
#include "host/gl_api.h"
#include "host/pixel_read_ring.h"
#include "tools/core/memory_budget.h"
#include "tools/core/plugin_session.h"
#include "tools/media/input_source.h"
#include "tools/media/output_sink.h"
#include "tools/media/pixels.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Timing {
    double seconds = 0, cpu = 0;
};

// Adds the wall and CPU time from its start to its end to a stage's timing.
class Span {
public:
    explicit Span(Timing* timing) : timing_(timing), cpu_(CpuSeconds()), started_(std::chrono::steady_clock::now()) {}
    ~Span() {
        timing_->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        timing_->cpu += CpuSeconds() - cpu_;
    }

private:
    Timing* timing_;
    double cpu_;
    std::chrono::steady_clock::time_point started_;
};

// The median run of `stage` by wall time; a stage times what is its own with Spans.
Timing Median(int runs, const std::function<bool(Timing*)>& stage) {
    std::vector<Timing> timings;
    for (int r = 0; r < runs; ++r) {
        Timing timing;
        if (!stage(&timing)) std::exit(1);
        timings.push_back(timing);
    }
    std::sort(timings.begin(), timings.end(), [](const Timing& a, const Timing& b) { return a.seconds < b.seconds; });
    return timings[timings.size() / 2];
}

bool Failed(const std::string& what, const std::string& error) {
    std::fprintf(stderr, "zyli_tool_stages: %s: %s\n", what.c_str(), error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    tools::PlaySettings play;
    int frames = 60, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "-i") play.input = value;
        else if (arg == "--size") std::sscanf(value.c_str(), "%dx%d", &play.width, &play.height);
        else if (arg == "--frames") frames = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--runs") runs = std::max(1, std::atoi(value.c_str()));
    }
    tools::FollowSentTime(true);
    std::string error;
    tools::FrameRate rate{30, 1};
    std::unique_ptr<tools::InputSource> input = tools::OpenInput(play, &rate, &error);
    if (!input) return Failed("input", error), 1;
    const int width = play.width > 0 ? play.width : input->width(), height = play.height > 0 ? play.height : input->height();
    host::ParameterNames names;
    std::vector<tools::ParameterInfo> table;
    std::unique_ptr<host::Session> session = tools::OpenSession(ZYLI_PLUGIN_PATH, width, height, &names, &table, &error);
    if (!session) return Failed("plug-in", error), 1;

    // The input alone, as the tool reads it: each next picture asked for ahead.
    std::vector<host::Image> pictures(static_cast<size_t>(frames));
    const Timing decode = Median(runs, [&](Timing* t) {
        Span span(t);
        std::unique_ptr<tools::InputSource> source = tools::OpenInput(play, &rate, &error);
        for (int i = 0; source && i < frames; ++i) {
            if (!source->Read(i, double(i) / rate.value(), &pictures[size_t(i)], &error)) return Failed("read", error);
            if (i + 1 < frames) source->WillRead(double(i + 1) / rate.value());
        }
        return source != nullptr || Failed("input", error);
    });

    const Timing upload = Median(runs, [&](Timing* t) {
        Span span(t);
        for (int i = 0; i < frames; ++i) session->SetInputPicture(pictures[size_t(i)]);
        glFinish();
        return true;
    });

    // The frames the encoder takes, read back outside the timed stage.
    std::vector<host::Image> drawn(size_t(frames), host::Image(width, height));
    const Timing plugin = Median(runs, [&](Timing* t) {
        for (int i = 0; i < frames; ++i) {
            session->SetInputPicture(pictures[size_t(i)]);
            glFinish();
            {
                Span span(t);
                session->RenderFrame(double(i) / rate.value());
                glFinish();
            }
            session->output().ReadRGBA8Into(drawn[size_t(i)].rgba.data());
        }
        return true;
    });

    const Timing readPixels = Median(runs, [&](Timing* t) {
        Span span(t);
        for (int i = 0; i < frames; ++i) session->output().ReadRGBA8Into(drawn[0].rgba.data());
        return true;
    });
    host::Image taken;
    const Timing ring = Median(runs, [&](Timing* t) {
        Span span(t);
        host::PixelReadRing reads(tools::kReadBackFrames);
        for (int i = 0; i < frames; ++i) {
            reads.Start(session->output());
            if (reads.full()) reads.TakeOldest(&taken);
        }
        while (reads.pending() > 0) reads.TakeOldest(&taken);
        return true;
    });

    const std::string out = "/tmp/zyli_tool_stages-" + std::to_string(getpid()) + ".mp4";
    const Timing encode = Median(runs, [&](Timing* t) {
        Span span(t);
        std::unique_ptr<tools::OutputSink> sink = tools::OpenOutput(out, width, height, rate, frames, true, &error);
        if (!sink) return Failed("output", error);
        tools::FileConversion how;
        how.over = true;
        for (int i = 0; i < frames; ++i)
            if (!sink->WritePremultiplied(drawn[size_t(i)], how, &error)) return Failed("encode", error);
        const bool finished = sink->FinishWriting(&error);
        sink->Discard();
        return finished || Failed("encode", error);
    });
    session->Close();

    std::printf("| %dx%d, %d frames, %s | frames/s | CPU s |\n|---|---|---|\n", width, height, frames,
                play.input.empty() ? "bundled sample" : play.input.c_str());
    const struct {
        const char* name;
        Timing timing;
    } rows[] = {{"input", decode},           {"upload", upload},       {"plug-in frame", plugin},
                {"read-back, glReadPixels", readPixels}, {"read-back, pack buffer ring", ring}, {"encode (mp4)", encode}};
    for (const auto& row : rows)
        std::printf("| %s | %.1f | %.2f |\n", row.name, frames / row.timing.seconds, row.timing.cpu);
    return 0;
}
