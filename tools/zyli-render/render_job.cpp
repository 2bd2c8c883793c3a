#include "tools/zyli-render/render_job.h"

#include "host/gl_context.h"
#include "host/pixel_read_ring.h"
#include "host/session.h"
#include "tools/core/exit_codes.h"
#include "tools/core/memory_budget.h"
#include "tools/core/parameter_settings.h"
#include "tools/core/plugin_probe.h"
#include "tools/core/plugin_session.h"
#include "tools/core/problem_collector.h"
#include "tools/core/shown_names.h"
#include "tools/media/input_source.h"
#include "tools/media/output_sink.h"
#include "tools/media/picture_sequence.h"
#include "tools/media/pixels.h"
#include "tools/media/same_file.h"
#include "tools/media/sample_clip.h"
#include "tools/media/video_writer.h"
#include "tools/zyli-render/progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zr {
namespace {

RunReport Failed(int code, std::string message) {
    RunReport report;
    report.exitCode = code;
    report.error = std::move(message);
    return report;
}

// The inputs a plug-in of this kind takes, checked against the command line.
bool CheckInputs(const Options& options, const tools::PluginIdentity& identity, const std::string& label,
                 std::string* error) {
    if (identity.type == ffgl::kSource && (!options.input.empty() || !options.input2.empty())) {
        *error = label + " is an FFGL source: it takes no input (leave out -i)";
        return false;
    }
    if (identity.type == ffgl::kEffect && !options.input2.empty()) {
        *error = label + " is an FFGL effect and takes one input; " +
                 (options.input2FromI ? "-i was given twice" : "--input2 is for mixers");
        return false;
    }
    if (identity.type == ffgl::kMixer && options.input2.empty()) {
        *error = label + " is an FFGL mixer: give its second input with a second -i or --input2";
        return false;
    }
    return true;
}

// Whether the length is the input's own: a video then plays to its last
// decodable frame, whatever its length says.
bool LengthFromInput(const Options& options) {
    // Must test the same three things that FrameCount tries before it asks the input.
    return options.frames == 0 && options.duration == 0 && !tools::IsSinglePictureOutput(options.output);
}

// 0 when nothing gives a length (a source has none of its own).
int FrameCount(const Options& options, const tools::InputSource* input, const tools::FrameRate& rate) {
    if (options.frames > 0) return options.frames;
    if (options.duration > 0) return std::max(1, tools::FramesIn(options.duration, rate));
    if (tools::IsSinglePictureOutput(options.output)) return 1;
    return input ? input->FramesFrom(options.start, rate) : 0;
}

// A mixer's second input, at the first one's rate and (for the sample) size.
std::unique_ptr<tools::InputSource> OpenSecondInput(const Options& options, const tools::InputSource& first, const tools::FrameRate& rate,
                                             std::string* error) {
    // A copy of the options keeps the other settings, such as the start time, the same for both
    // inputs. The rate is marked as given, so the first input's rate is passed on as if the user
    // had asked for it.
    Options second = options;
    second.input = options.input2;
    second.fps = rate;
    second.fpsGiven = true;
    second.width = first.width();
    second.height = first.height();
    tools::FrameRate unused;
    return tools::OpenInput(second, &unused, error);
}

bool SendTextSettings(host::Session& session, const std::vector<tools::ParameterSetting>& settings, std::string* error) {
    for (const tools::ParameterSetting& s : settings) {
        if (!s.isText) continue;
        // The record points into the setting's own string, so `settings` must stay alive through
        // the call.
        ffgl::SetParameterStruct record{s.index, ffgl::MixedPointer(s.text.c_str())};
        if (host::IsFailure(session.plugin().CallWithPointer(ffgl::kSetParameter, &record, session.instance()))) {
            *error = "set parameter (8) failed for parameter " + std::to_string(s.index);
            return false;
        }
    }
    return true;
}

// The plug-in as probed, before any GL; the library stays loaded while
// this lives, as a host that scanned it keeps it.
struct ProbedPlugin {
    std::string path;
    std::unique_ptr<host::Plugin> library;
    // Its type, source, effect or mixer, decides which inputs are required and opened.
    tools::PluginIdentity identity;
    std::vector<tools::ParameterInfo> table;
};

// The preset's and the command line's assignments, and what they resolve to.
struct Look {
    std::vector<std::string> assignments;
    std::vector<std::string> origins;  // each assignment's preset file and line, "" for --set
    std::vector<tools::ParameterSetting> settings;
    // False after probing means the assignments must be resolved again once there is an instance.
    bool resolved = false;
};

// What the GL driver is and the largest frame it renders.
// From this size on a render says what memory it takes.
constexpr uint64_t kLargeRenderBytes = 2000000000ull;

// What the GL driver is and the largest frame it renders.
struct Driver {
    std::string renderer;
    int maxWidth = 0, maxHeight = 0;
};

// The render's rate, sizes and length.
struct FramePlan {
    tools::FrameRate rate;
    // `width` and `height` are what the plug-in renders; `outputWidth` is what is written, twice
    // as wide side by side.
    int width = 0, height = 0, outputWidth = 0, total = 0;
    bool untilInputEnds = false;  // a video plays to its last decodable frame
};

// The pictures each frame reuses; the input panel of each frame in flight
// waits beside its read.
struct FramePictures {
    host::Image input, input2, fitted, rendered, inputPanel, sideBySide;
    host::Image panelsInFlight[tools::kReadBackFrames];
};

// One render, step by step; each step that fails leaves its report in
// `failure_` and the run stops there.
class RenderRun {
public:
    RenderRun(const Options& options, const volatile std::sig_atomic_t* interrupted)
        : options_(options), interrupted_(interrupted) {}

    RunReport Run() {
        if (!CheckOutputName() || !ProbeThePlugin() || !MeasureTheDriver() || !OpenInputs() || !ChooseFrames() ||
            !CheckMemory() || !StartSession() || !OpenOutputFile())
            return failure_;
        if (!RenderFrames()) {
            output_->Discard();
            return failure_;
        }
        return Finish();
    }

private:
    // Returns false so that a step can record its failure and stop in one statement.
    bool Fail(int code, std::string message) {
        failure_ = Failed(code, std::move(message));
        return false;
    }

    bool CheckOutputName() {
        if (!tools::CheckOutputName(options_.output, &error_) ||
            tools::WritesOverAnInput(options_.output, {options_.input, options_.input2}, &error_))
            return Fail(tools::kExitUsage, error_);
        return true;
    }

    // The plug-in first, without GL: a bad --set fails before any work.
    bool ProbeThePlugin() {
        plugin_.path = tools::ChoosePluginPath(options_.plugin, &error_);
        if (plugin_.path.empty()) return Fail(tools::kExitPlugin, error_);
        tools::FollowSentTime(!options_.wallClock);
        plugin_.library = tools::ProbePlugin(plugin_.path, &plugin_.identity, &plugin_.table, &error_);
        if (!plugin_.library) return Fail(tools::kExitPlugin, error_);
        if (!CheckInputs(options_, plugin_.identity, "'" + plugin_.path + "'", &error_)) return Fail(tools::kExitUsage, error_);
        // Names a plug-in gives only to an instance are known once there is
        // one: a --set that matches none now is tried again then.
        if (!tools::CollectAssignments(options_, &look_.assignments, &error_, &look_.origins)) return Fail(tools::kExitUsage, error_);
        look_.resolved = tools::ResolveSettings(plugin_.table, look_.assignments, &look_.settings, &error_, &look_.origins);
        return true;
    }

    // A context of our own first, so "no GL" is told apart from a plug-in
    // that fails in one, and a size the driver cannot render is refused
    // before anything that large is drawn or read.
    bool MeasureTheDriver() {
        // The context is local and is gone when this returns; only the renderer's name and the
        // limits are kept for later steps.
        std::unique_ptr<host::GLContext> context = host::GLContext::Create(&error_);
        if (!context) return Fail(tools::kExitNoGL, "no OpenGL 4.1 context: " + error_);
        driver_.renderer = context->Renderer();
        context->MaxFrameSize(&driver_.maxWidth, &driver_.maxHeight);
        // Only a size given on the command line can be checked yet; one taken from the input is
        // checked in ChooseFrames.
        if (options_.width > 0 && TooLarge(options_.width, options_.height, "--size"))
            return Fail(tools::kExitUsage, error_);
        return true;
    }

    // True when either side is over its limit: with limits of 8192x8192, 10000x100 is too large.
    // It only fills `error_`; the caller picks the exit code and may add advice.
    bool TooLarge(int w, int h, const std::string& what) {
        if (w <= driver_.maxWidth && h <= driver_.maxHeight) return false;
        error_ = what + " " + std::to_string(w) + "x" + std::to_string(h) +
                 " is larger than the GL driver can render: " + "at most " + std::to_string(driver_.maxWidth) + "x" +
                 std::to_string(driver_.maxHeight) + " (its texture and viewport " + "limits; GL driver: " + driver_.renderer + ")";
        return true;
    }

    bool OpenInputs() {
        // This is the starting value. OpenInput gets a pointer to it and may settle on another, so
        // the second input, which takes this rate and the first one's size, has to be opened
        // afterwards.
        plan_.rate = options_.fpsGiven ? options_.fps : tools::FrameRate{30, 1};
        if (plugin_.identity.type != ffgl::kSource) {
            input_ = tools::OpenInput(options_, &plan_.rate, &error_);
            if (!input_) return Fail(tools::kExitInput, error_);
        }
        if (plugin_.identity.type == ffgl::kMixer) {
            input2_ = OpenSecondInput(options_, *input_, plan_.rate, &error_);
            if (!input2_) return Fail(tools::kExitInput, error_);
        }
        return true;
    }

    // The frame's size and how many frames there are.
    bool ChooseFrames() {
        plan_.width = options_.width > 0 ? options_.width : input_ ? input_->width() : tools::kSampleWidth;
        plan_.height = options_.height > 0 ? options_.height : input_ ? input_->height() : tools::kSampleHeight;
        if (TooLarge(plan_.width, plan_.height, "the input's size"))
            return Fail(tools::kExitUsage, error_ + "; give a smaller --size");
        // As many as --frames may ask for; a video's own rate is known only now.
        if (options_.duration * plan_.rate.value() > kMaxFrames) {
            char message[160];
            std::snprintf(message, sizeof message, "--duration %g at %g fps is more than %d frames: give a shorter one",
                          options_.duration, plan_.rate.value(), kMaxFrames);
            return Fail(tools::kExitUsage, message);
        }
        plan_.total = FrameCount(options_, input_.get(), plan_.rate);
        if (plan_.total < 1)
            return Fail(tools::kExitUsage, "cannot tell how long " +
                                               (input_ ? input_->description() : "a source's output") +
                                               " is: give --frames or --duration");
        plan_.untilInputEnds = input_ && LengthFromInput(options_) && input_->decodesToItsEnd();
        return true;
    }

    // Before anything of that size is made: a render that cannot fit fails
    // now with what it needs, not minutes later (or by taking the machine
    // down with it); a large one that fits says what it takes.
    bool CheckMemory() {
        const uint64_t inputPixels = input_ ? uint64_t(input_->width()) * uint64_t(input_->height()) : 0;
        const uint64_t needed = tools::RenderMemoryEstimate(plan_.width, plan_.height, options_.sideBySide, inputPixels,
                                                            tools::EncoderBytesPerPixel(tools::VideoFormatOf(options_.output)));
        const std::string size = std::to_string(plan_.width) + "x" + std::to_string(plan_.height) +
                                 (options_.sideBySide ? " side by side" : "");
        const std::string refusal = tools::MemoryRefusal(needed, options_.maxMemory, size);
        if (!refusal.empty()) return Fail(tools::kExitUsage, refusal);
        if (needed >= kLargeRenderBytes && !options_.quiet)
            std::fprintf(stderr, "zyli-render: a %s render needs about %s of memory\n", size.c_str(),
                         tools::MemoryText(needed).c_str());
        return true;
    }

    bool StartSession() {
        session_ = tools::OpenSession(plugin_.path, plan_.width, plan_.height, &names_, &plugin_.table, &error_);
        if (!session_)
            return Fail(tools::kExitPlugin, "plug-in '" + plugin_.path + "': " + error_ + "\n  GL driver: " + driver_.renderer);
        if (!look_.resolved && !tools::ResolveSettings(plugin_.table, look_.assignments, &look_.settings, &error_, &look_.origins))
            return Fail(tools::kExitUsage, error_);
        problems_.Add(session_->TakeProblems());
        if (!SendTextSettings(*session_, look_.settings, &error_)) return Fail(tools::kExitPlugin, error_);
        for (const tools::ParameterSetting& s : look_.settings)
            if (!s.isText) values_.push_back({s.index, s.value});
        return true;
    }

    bool OpenOutputFile() {
        // Only the written picture is doubled, 1920 to 3840 for instance. The session keeps the
        // single width, because the two halves are joined after the frame has been read back.
        plan_.outputWidth = options_.sideBySide ? plan_.width * 2 : plan_.width;
        output_ = tools::OpenOutput(options_.output, plan_.outputWidth, plan_.height, plan_.rate, plan_.total, options_.overwrite, &error_);
        if (!output_) return Fail(tools::kExitOutput, error_);
        return true;
    }

    bool RenderFrames() {
        host::FrameSettings frame;
        frame.bpm = options_.bpm;
        frame.parameters = values_.data();
        frame.parameterCount = values_.size();
        pictures_.fitted = host::Image(plan_.width, plan_.height);
        pictures_.inputPanel = host::Image(plan_.width, plan_.height);
        readBack_ = std::make_unique<host::PixelReadRing>(tools::kReadBackFrames);
        const auto started = std::chrono::steady_clock::now();
        ProgressBar progress(plan_.total, !options_.quiet);
        for (int i = 0; plan_.untilInputEnds || i < plan_.total; ++i) {
            const double time = options_.start + double(i) / plan_.rate.value();
            bool inputEnded = false;
            bool ok = !Interrupted() && FeedInputs(i, time, &inputEnded);
            // The next frame's input is made while this one renders (the same time as the next turn computes).
            if (ok && !inputEnded && input_ && (plan_.untilInputEnds || i + 1 < plan_.total))
                input_->WillRead(options_.start + double(i + 1) / plan_.rate.value());
            ok = ok && (inputEnded || (RenderOne(&frame, i, time) && StartReadBack(i)));
            if (!ok) {
                progress.Finish();  // the message goes on a line of its own
                return false;
            }
            if (inputEnded) break;
            done_ = i + 1;
            progress.Update(done_);
        }
        const bool flushed = WriteReadBacks();
        progress.Finish();
        if (!flushed) return false;
        seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        readBack_.reset();
        session_->Close();
        problems_.Add(session_->TakeProblems());
        return true;
    }

    bool Interrupted() {
        // Looked at once per frame, so a frame already under way is completed first.
        if (!*interrupted_) return false;
        Fail(tools::kExitInterrupted, "interrupted; no output written");
        return true;
    }

    // Uploads what changed; `ended` when a video that decodes to its end has no new picture.
    bool FeedInputs(int i, double time, bool* ended) {
        // A still picture is read and uploaded for the first frame only; later frames go on using
        // what the session was given.
        if (input_ && (i == 0 || !input_->still())) {
            if (!input_->Read(i, time, &pictures_.input, &error_)) return Fail(tools::kExitInput, error_);
            // Frame 0 is let through even when the input has ended, so a run gives at least one
            // frame.
            if (i > 0 && plan_.untilInputEnds && input_->ended()) {
                *ended = true;
                return true;
            }
            // The effect stretches its input over the frame; a picture of
            // another shape is laid in first so it keeps its own.
            const tools::Placement where = tools::PlaceInto(pictures_.input.width, pictures_.input.height, plan_.width, plan_.height, options_.fit);
            const host::Image* shown = &pictures_.input;
            // A picture that would fill the frame exactly is passed on at its own size: 1920x1080
            // in a 1280x720 frame is not resampled here. A square one letterboxed into that frame
            // leaves bars and goes through `fitted`.
            if (where.x != 0 || where.y != 0 || where.width != plan_.width || where.height != plan_.height) {
                tools::ResampleInto(pictures_.input, where, &pictures_.fitted);
                shown = &pictures_.fitted;
            }
            session_->SetInputPicture(*shown);
            if (options_.sideBySide) tools::Resample(*shown, &pictures_.inputPanel);
        }
        // The second input is handed over at its own size, without the fitting above, and its end
        // is not looked at: the first input alone decides when the render stops.
        if (input2_ && (i == 0 || !input2_->still())) {
            if (!input2_->Read(i, time, &pictures_.input2, &error_)) return Fail(tools::kExitInput, error_);
            session_->SetSecondInputPicture(pictures_.input2);
        }
        return true;
    }

    bool RenderOne(host::FrameSettings* frame, int i, double time) {
        frame->time = time;
        frame->barPhase = host::BarPhase(time, options_.bpm);
        if (!session_->RenderFrame(*frame)) {
            std::string message = "plug-in '" + plugin_.path + "': process frame (17) failed at frame " +
                                  std::to_string(i) + " (time " + std::to_string(time) + " s)";
            for (const std::string& p : session_->TakeProblems()) message += "\n  " + p;
            return Fail(tools::kExitPlugin, message + "\n  GL driver: " + driver_.renderer);
        }
        names_.Refresh(session_->plugin(), session_->instance());  // as a host collects events after a frame
        problems_.Add(session_->TakeProblems());
        return true;
    }

    // Frame i's read starts now; the oldest in flight is written once the ring is full.
    bool StartReadBack(int i) {
        if (!output_->Wants(i, plan_.total)) return true;
        if (options_.sideBySide) pictures_.panelsInFlight[readBack_->nextSlot()] = pictures_.inputPanel;
        readBack_->Start(session_->output());
        return !readBack_->full() || WriteOldest();
    }

    // The frames still in flight, in order.
    bool WriteReadBacks() {
        while (readBack_->pending() > 0)
            if (!WriteOldest()) return false;
        return true;
    }

    bool WriteOldest() {
        const int slot = readBack_->oldestSlot();
        if (!readBack_->TakeOldest(&pictures_.rendered))
            return Fail(tools::kExitOutput, "the GL driver could not map a frame's read-back buffer\n  GL driver: " +
                                                driver_.renderer);
        const host::Image* premultiplied = &pictures_.rendered;
        if (options_.sideBySide) {
            tools::PlaceSideBySide(pictures_.panelsInFlight[slot], pictures_.rendered, &pictures_.sideBySide);
            premultiplied = &pictures_.sideBySide;
        }
        tools::FileConversion how;
        how.over = options_.hasBackground || !output_->keepsAlpha();
        if (options_.hasBackground) std::copy(options_.background, options_.background + 3, how.background);
        if (!output_->WritePremultiplied(*premultiplied, how, &error_)) return Fail(tools::kExitOutput, error_);
        return true;
    }

    RunReport Finish() {
        if (!problems_.empty() && options_.strict) {
            output_->Discard();
            std::string message = "plug-in '" + plugin_.path + "' broke the host's GL contract (--strict):";
            for (const std::string& line : problems_.Lines()) message += "\n  " + line;
            return Failed(tools::kExitPlugin, message);
        }
        // A signal up to the commit aborts the run as at any frame, the last
        // one and the encoder's finish included: nothing has its name yet.
        const bool finished = output_->FinishWriting(&error_);
        if (*interrupted_) {
            output_->Discard();
            return Failed(tools::kExitInterrupted, "interrupted; no output written");
        }
        if (!finished || !output_->Commit(&error_)) {
            output_->Discard();
            return Failed(tools::kExitOutput, error_);
        }
        RunReport report;
        if (input_ && !input_->OpenWarning().empty()) report.warnings.push_back(input_->OpenWarning());
        const std::string inputWarning = input_ ? input_->EndWarning() : std::string();
        if (!inputWarning.empty())
            report.warnings.push_back(inputWarning + (plan_.untilInputEnds ? "; rendered those" : "; its last picture holds"));
        char summary[256];
        std::snprintf(summary, sizeof summary, "%d frame%s, %dx%d, %.2f s at %.5g fps; rendered in %.1f s (%.1f fps)",
                      done_, done_ == 1 ? "" : "s", plan_.outputWidth, plan_.height, done_ / plan_.rate.value(), plan_.rate.value(),
                      seconds_, seconds_ > 0 ? done_ / seconds_ : 0.0);
        const std::string written =
            tools::HasSequenceField(options_.output) ? options_.output : tools::LiteralName(options_.output);
        report.summary = "wrote '" + written + "': " + summary;
        if (!problems_.empty()) {
            report.warnings.push_back("plug-in '" + plugin_.path + "' raised GL errors or changed the host's GL state:");
            for (const std::string& line : problems_.Lines()) report.warnings.push_back("  " + line);
        }
        return report;
    }

    const Options& options_;
    const volatile std::sig_atomic_t* interrupted_;
    RunReport failure_;
    std::string error_;
    ProbedPlugin plugin_;
    Look look_;
    Driver driver_;
    FramePlan plan_;
    std::unique_ptr<tools::InputSource> input_, input2_;
    std::unique_ptr<host::Session> session_;
    std::unique_ptr<host::PixelReadRing> readBack_;  // in the session's context, so released before it
    host::ParameterNames names_;
    tools::ProblemCollector problems_{20};
    std::vector<host::ParameterValue> values_;
    std::unique_ptr<tools::OutputSink> output_;
    FramePictures pictures_;
    int done_ = 0;
    double seconds_ = 0;
};

}  // namespace

// Probes the plug-in as a render does, but opens no inputs, session or output.
RunReport RunList(const Options& options) {
    std::string error;
    const std::string path = tools::ChoosePluginPath(options.plugin, &error);
    if (path.empty()) return Failed(tools::kExitPlugin, error);
    tools::FollowSentTime(!options.wallClock);
    tools::PluginIdentity identity;
    std::vector<tools::ParameterInfo> table;
    std::unique_ptr<host::Plugin> plugin = tools::ProbePlugin(path, &identity, &table, &error);
    if (!plugin) return Failed(tools::kExitPlugin, error);
    RunReport report;
    // Not fatal: the list is still printed, with the names the table has, and the report carries a
    // warning.
    if (!tools::ReadShownNames(tools::LoadPath(path), &table, &error))
        report.warnings.push_back("display names asked without an instance (" + error + ")");
    const std::string title = identity.name + " (" + identity.uniqueId + ", FFGL " + std::to_string(identity.apiMajor) +
                              "." + std::to_string(identity.apiMinor) + " " + identity.kind() + ")";
    std::fputs(tools::ParameterListText(title, table).c_str(), stdout);
    // Flushed so that the list is out before the caller deals with the report.
    std::fflush(stdout);
    return report;
}

RunReport RunRender(const Options& options, const volatile std::sig_atomic_t* interrupted) {
    return RenderRun(options, interrupted).Run();
}

}  // namespace zr
