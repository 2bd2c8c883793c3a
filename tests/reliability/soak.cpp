// A long show: many instances in one context, each walking at random over all
// of the plug-in's parameters, with resizes, clock stalls, jumps back, the
// 4096 s wrap, host re-initialisation and a fresh context. Every frame must
// leave no GL error, the context contract held and finite premultiplied
// pixels; at the end the live GL objects are back where they started and
// resident memory has not grown since warm-up. Memory is compared after each
// context is gone and freed heap is handed back: while a context lives, its
// driver keeps memory that follows the sizes, parameters and programs the
// walk happened to reach. Prints the figures; exits 1 on any fault.
//
//   zyli-soak [--frames N] [--instances N] [--seed N] [--rss-slack-mb N] [--plugin PATH]
#include "host/session.h"
#include "tests/reliability/host_checks.h"
#include "tests/support/gl_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// AddressSanitizer's allocator keeps freed memory in quarantine, so resident
// memory says nothing there; its leak check at exit takes the place.
#if defined(ZYLI_SANITIZED_BUILD)
constexpr bool kJudgeResidentMemory = false;
#else
constexpr bool kJudgeResidentMemory = true;
#endif

struct Options {
    int frames = 2000;
    int instances = 16;
    unsigned seed = 1;
    double rssSlackMB = 8.0;
    std::string plugin = ZYLI_PLUGIN_PATH;
};

struct Size {
    int width, height;
};
const Size kSizes[] = {{64, 36}, {96, 54}, {41, 97}, {160, 90}, {17, 9}, {128, 128}, {200, 60}};

size_t Count(const testsupport::GLObjects& o) {
    return o.programs.size() + o.textures.size() + o.framebuffers.size() + o.buffers.size() + o.vertexArrays.size();
}

class Soak {
public:
    explicit Soak(const Options& options) : options_(options), random_(options.seed) {}

    int Run() {
        if (!OpenContext()) return 1;
        rssStart_ = reliability::ResidentBytes();
        objectsStart_ = Count(baseline_);
        // Five stretches, between them re-initialisation and a fresh context,
        // each twice; memory is flat when the second pair adds nothing.
        const int stretch = std::max(1, options_.frames / 5);
        for (int frame = 0; frame < options_.frames && faults_ < 5; ++frame) {
            if (frame == stretch || frame == 3 * stretch) Reinitialise();
            if (frame == 2 * stretch || frame == 4 * stretch) FreshContext();
            if (frame == stretch * 3 / 2) time_ = 4096.0 - 0.5;  // cross the wrap on the host clock
            StepClock();
            // At random, and once in every stretch so that a short run resizes too.
            if (random_() % 60 == 0 || frame % stretch == stretch / 2) ResizeAll();
            for (size_t i = 0; i < instances_.size(); ++i) RenderInstance(i);
            ++frames_;
            // A line now and then, so a long run by hand shows where it is.
            if ((frame + 1) % 100 == 0) {
                std::printf("soak: %d frames, resident memory %.1f MB\n", frame + 1,
                            double(reliability::ResidentBytes()) / (1024.0 * 1024.0));
                std::fflush(stdout);
            }
            if (frame + 1 == 3 * stretch) objectsWarm_ = Count(PluginObjects());
        }
        const bool clean = CloseContext();
        session_.reset();
        rssAfterContext_.push_back(reliability::SettledResidentBytes());

        const double mb = 1.0 / (1024.0 * 1024.0);
        std::printf("soak: %d frames x %d instances = %ld instance frames, seed %u\n", frames_, options_.instances,
                    instanceFrames_, options_.seed);
        std::printf("soak: plug-in GL objects: start %zu, after warm-up %zu (instances live), end %zu\n", objectsStart_,
                    objectsWarm_, objectsEnd_);
        // Warm-up ends with the first context; the later contexts must add
        // nothing to what is left when one is gone.
        std::string gone;
        for (size_t c = 0; c < rssAfterContext_.size(); ++c)
            gone += (c ? ", " : "") + std::to_string(int(double(rssAfterContext_[c]) * mb + 0.5));
        std::printf("soak: resident memory: start %.1f MB; after each context is gone: %s MB%s\n",
                    double(rssStart_) * mb, gone.c_str(), kJudgeResidentMemory ? "" : " (not judged: sanitizer)");
        if (kJudgeResidentMemory && rssAfterContext_.size() > 1) {
            const double grown = double(rssAfterContext_.back()) - double(rssAfterContext_.front());
            if (grown > options_.rssSlackMB / mb)
                Fault("resident memory grew by " + std::to_string(grown * mb) + " MB after warm-up");
        }
        if (!clean) Fault("GL objects left behind");
        std::printf("soak: %s (%d faults)\n", faults_ ? "FAILED" : "passed", faults_);
        return faults_ ? 1 : 0;
    }

private:
    struct Walker {
        host::Instance instance = nullptr;
        std::vector<float> values;
    };

    void Fault(const std::string& what) {
        ++faults_;
        std::fprintf(stderr, "soak: frame %d: %s\n", frames_, what.c_str());
    }

    bool CheckCalls(const char* when) {
        std::vector<std::string> problems = session_->TakeProblems();
        for (const std::string& p : problems) Fault(std::string(when) + ": " + p);
        return problems.empty();
    }

    bool OpenContext() {
        host::SessionOptions so;
        so.pluginPath = options_.plugin;
        so.width = size_.width;
        so.height = size_.height;
        so.format = host::PixelFormat::kRGBA32F;
        std::string error;
        session_ = host::Session::Create(so, &error);
        if (!session_) {
            Fault("no session: " + error);
            return false;
        }
        // The baseline is the harness's own objects, before any instance.
        session_->RemoveInstance(session_->instance());
        session_->plugin().Deinitialise();
        baseline_ = PluginObjects();
        session_->plugin().Initialise();
        parameters_ = reliability::ReadParameters(session_->plugin());
        host::Image picture(size_.width, size_.height);
        MakePicture(&picture);
        session_->SetInputPicture(picture);
        MakeInstances();
        return CheckCalls("opening");
    }

    // Removes every instance, de-initialises and compares the GL objects with
    // the context's baseline.
    bool CloseContext() {
        for (Walker& w : walkers_) session_->RemoveInstance(w.instance);
        walkers_.clear();
        instances_.clear();
        session_->plugin().Deinitialise();
        CheckCalls("closing");
        const testsupport::GLObjects now = PluginObjects();
        objectsEnd_ = Count(now);
        const std::string left = now.Beyond(baseline_);
        if (!left.empty()) std::fprintf(stderr, "soak: left behind: %s\n", left.c_str());
        session_->plugin().Initialise();
        return left.empty();
    }

    // Live GL objects but the harness's own framebuffer and textures.
    testsupport::GLObjects PluginObjects() const {
        testsupport::GLObjects o = testsupport::GLObjects::Snapshot();
        o.framebuffers.erase(session_->output().id());
        o.textures.erase(session_->output().textureId());
        o.textures.erase(session_->input().id());
        return o;
    }

    void MakeInstances() {
        walkers_.clear();
        instances_.clear();
        for (int i = 0; i < options_.instances; ++i) {
            Walker w;
            w.instance = session_->AddInstance();
            if (!w.instance) {
                Fault("instantiation failed");
                continue;
            }
            for (uint32_t p = 0; p < parameters_.size(); ++p)
                w.values.push_back(session_->plugin().GetParameter(w.instance, p).value_or(0.0f));
            walkers_.push_back(w);
            instances_.push_back(w.instance);
        }
    }

    void MakePicture(host::Image* picture) {
        const int phase = int(random_() % 97);
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x) {
                uint8_t* p = picture->Pixel(x, y);
                p[0] = uint8_t((x * 7 + phase) % 256);
                p[1] = uint8_t((y * 11 + phase) % 256);
                p[2] = uint8_t(((x ^ y) * 5) % 256);
                p[3] = 255;
            }
    }

    void Reinitialise() {
        if (!CloseContext()) Fault("GL objects left behind by re-initialisation");
        MakeInstances();
        CheckCalls("re-initialising");
    }

    void FreshContext() {
        if (!CloseContext()) Fault("GL objects left behind in the first context");
        session_.reset();
        rssAfterContext_.push_back(reliability::SettledResidentBytes());
        OpenContext();
    }

    void StepClock() {
        const auto r = random_() % 200;
        if (r < 4) return;                                       // a stall: the same time again
        if (r < 6) time_ = std::max(0.0, time_ - double(random_() % 600) / 60.0);  // the host rewinds
        else time_ += 1.0 / 60.0;
    }

    void ResizeAll() {
        size_ = kSizes[random_() % (sizeof kSizes / sizeof kSizes[0])];
        if (!session_->Resize(size_.width, size_.height)) Fault("resize refused");
        host::Image picture(size_.width + int(random_() % 8), size_.height + int(random_() % 8));
        MakePicture(&picture);
        // Now and then a picture in a larger texture, as many hosts hand it.
        const uint32_t pad = random_() % 3 == 0 ? 16u : 0u;
        session_->SetInputPicture(picture, pad ? uint32_t(picture.width) + pad : 0, pad ? uint32_t(picture.height) + pad : 0);
        CheckCalls("resizing");
    }

    // One step of the walk: an option jumps to another label, a range moves a
    // little (and sometimes to an end).
    void Walk(Walker& w, std::vector<host::ParameterValue>* changes) {
        const int steps = int(random_() % 3);
        for (int s = 0; s < steps && !parameters_.empty(); ++s) {
            const uint32_t index = uint32_t(random_() % parameters_.size());
            const reliability::ParameterInfo& p = parameters_[index];
            float& v = w.values[index];
            if (p.type == ffgl::kTypeText || p.type == ffgl::kTypeFile) continue;
            if (!p.optionValues.empty()) {
                v = p.optionValues[random_() % p.optionValues.size()];
            } else if (p.type == ffgl::kTypeBoolean || p.type == ffgl::kTypeEvent) {
                v = float(random_() % 2);
            } else {
                const float span = p.max - p.min;
                const auto r = random_() % 16;
                if (r == 0) v = p.min;
                else if (r == 1) v = p.max;
                else v = std::min(p.max, std::max(p.min, v + span * (float(int(random_() % 201) - 100) / 1000.0f)));
            }
            changes->push_back({index, v});
        }
    }

    // Enough to replay a bad frame: the instance, the size and clock, and
    // every parameter value by index.
    std::string Describe(size_t i) const {
        std::string text = "(instance " + std::to_string(i) + ", " + std::to_string(size_.width) + "x" +
                           std::to_string(size_.height) + ", time " + std::to_string(time_) + ", parameters";
        for (float v : walkers_[i].values) text += " " + std::to_string(v);
        return text + ")";
    }

    void RenderInstance(size_t i) {
        std::vector<host::ParameterValue>& changes = changes_;
        changes.clear();
        Walk(walkers_[i], &changes);
        host::FrameSettings settings;
        settings.time = time_;
        settings.barPhase = float(std::fmod(time_ * 0.5, 1.0));
        settings.parameters = changes.data();
        settings.parameterCount = changes.size();
        if (!session_->RenderFrame(settings, instances_[i])) Fault("a frame failed");
        ++instanceFrames_;
        CheckCalls("frame");
        const std::string bad = reliability::CheckPremultiplied(session_->ReadOutputFloat(), size_.width);
        if (!bad.empty()) Fault(bad + " " + Describe(i));
    }

    Options options_;
    std::mt19937 random_;
    std::unique_ptr<host::Session> session_;
    std::vector<reliability::ParameterInfo> parameters_;
    std::vector<Walker> walkers_;
    std::vector<host::Instance> instances_;
    std::vector<host::ParameterValue> changes_;
    testsupport::GLObjects baseline_;
    Size size_ = kSizes[0];
    double time_ = 0.0;
    int frames_ = 0;
    long instanceFrames_ = 0;
    int faults_ = 0;
    uint64_t rssStart_ = 0;
    std::vector<uint64_t> rssAfterContext_;
    size_t objectsStart_ = 0, objectsWarm_ = 0, objectsEnd_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--frames") options.frames = std::atoi(value);
        else if (key == "--instances") options.instances = std::atoi(value);
        else if (key == "--seed") options.seed = unsigned(std::strtoul(value, nullptr, 10));
        else if (key == "--rss-slack-mb") options.rssSlackMB = std::atof(value);
        else if (key == "--plugin") options.plugin = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    return Soak(options).Run();
}
