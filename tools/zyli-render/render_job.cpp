#include "tools/zyli-render/render_job.h"

#include "host/gl_context.h"
#include "host/session.h"
#include "tools/core/exit_codes.h"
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
#include "tools/zyli-render/progress_bar.h"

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
    return options.frames == 0 && options.duration == 0 && !tools::IsSinglePictureOutput(options.output);
}

// 0 when nothing gives a length (a source has none of its own).
int FrameCount(const Options& options, const tools::InputSource* input, const tools::FrameRate& rate) {
    if (options.frames > 0) return options.frames;
    if (options.duration > 0) return std::max(1, int(std::lround(options.duration * rate.value())));
    if (tools::IsSinglePictureOutput(options.output)) return 1;
    return input ? input->FramesFrom(options.start, rate) : 0;
}

// A mixer's second input, at the first one's rate and (for the sample) size.
std::unique_ptr<tools::InputSource> OpenSecondInput(const Options& options, const tools::InputSource& first, const tools::FrameRate& rate,
                                             std::string* error) {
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
        ffgl::SetParameterStruct record{s.index, ffgl::MixedPointer(s.text.c_str())};
        if (host::IsFailure(session.plugin().CallWithPointer(ffgl::kSetParameter, &record, session.instance()))) {
            *error = "set parameter (8) failed for parameter " + std::to_string(s.index);
            return false;
        }
    }
    return true;
}

// One render, step by step; each step that fails leaves its report in
// `failure_` and the run stops there.
class RenderRun {
public:
    RenderRun(const Options& options, const volatile std::sig_atomic_t* interrupted)
        : options_(options), interrupted_(interrupted) {}

    RunReport Run() {
        if (!CheckOutputName() || !ProbeThePlugin() || !MeasureTheDriver() || !OpenInputs() || !ChooseFrames() ||
            !StartSession() || !OpenOutputFile())
            return failure_;
        if (!RenderFrames()) {
            output_->Discard();
            return failure_;
        }
        return Finish();
    }

private:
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
        pluginPath_ = tools::ChoosePluginPath(options_.plugin, &error_);
        if (pluginPath_.empty()) return Fail(tools::kExitPlugin, error_);
        tools::FollowSentTime(!options_.wallClock);
        probe_ = tools::ProbePlugin(pluginPath_, &identity_, &table_, &error_);
        if (!probe_) return Fail(tools::kExitPlugin, error_);
        if (!CheckInputs(options_, identity_, "'" + pluginPath_ + "'", &error_)) return Fail(tools::kExitUsage, error_);
        // Names a plug-in gives only to an instance are known once there is
        // one: a --set that matches none now is tried again then.
        if (!tools::CollectAssignments(options_, &assignments_, &error_)) return Fail(tools::kExitUsage, error_);
        settingsResolved_ = tools::ResolveSettings(table_, assignments_, &settings_, &error_);
        return true;
    }

    // A context of our own first, so "no GL" is told apart from a plug-in
    // that fails in one, and a size the driver cannot render is refused
    // before anything that large is drawn or read.
    bool MeasureTheDriver() {
        std::unique_ptr<host::GLContext> context = host::GLContext::Create(&error_);
        if (!context) return Fail(tools::kExitNoGL, "no OpenGL 4.1 context: " + error_);
        renderer_ = context->Renderer();
        context->MaxFrameSize(&maxWidth_, &maxHeight_);
        if (options_.width > 0 && TooLarge(options_.width, options_.height, "--size"))
            return Fail(tools::kExitUsage, error_);
        return true;
    }

    bool TooLarge(int w, int h, const std::string& what) {
        if (w <= maxWidth_ && h <= maxHeight_) return false;
        error_ = what + " " + std::to_string(w) + "x" + std::to_string(h) +
                 " is larger than the GL driver can render: " + "at most " + std::to_string(maxWidth_) + "x" +
                 std::to_string(maxHeight_) + " (its texture and viewport " + "limits; GL driver: " + renderer_ + ")";
        return true;
    }

    bool OpenInputs() {
        rate_ = options_.fpsGiven ? options_.fps : tools::FrameRate{30, 1};
        if (identity_.type != ffgl::kSource) {
            input_ = tools::OpenInput(options_, &rate_, &error_);
            if (!input_) return Fail(tools::kExitInput, error_);
        }
        if (identity_.type == ffgl::kMixer) {
            input2_ = OpenSecondInput(options_, *input_, rate_, &error_);
            if (!input2_) return Fail(tools::kExitInput, error_);
        }
        return true;
    }

    // The frame's size and how many frames there are.
    bool ChooseFrames() {
        width_ = options_.width > 0 ? options_.width : input_ ? input_->width() : tools::kSampleWidth;
        height_ = options_.height > 0 ? options_.height : input_ ? input_->height() : tools::kSampleHeight;
        if (TooLarge(width_, height_, "the input's size"))
            return Fail(tools::kExitUsage, error_ + "; give a smaller --size");
        total_ = FrameCount(options_, input_.get(), rate_);
        if (total_ < 1)
            return Fail(tools::kExitUsage, "cannot tell how long " +
                                               (input_ ? input_->description() : "a source's output") +
                                               " is: give --frames or --duration");
        untilInputEnds_ = input_ && LengthFromInput(options_) && input_->decodesToItsEnd();
        return true;
    }

    bool StartSession() {
        session_ = tools::OpenSession(pluginPath_, width_, height_, &names_, &table_, &error_);
        if (!session_)
            return Fail(tools::kExitPlugin, "plug-in '" + pluginPath_ + "': " + error_ + "\n  GL driver: " + renderer_);
        if (!settingsResolved_ && !tools::ResolveSettings(table_, assignments_, &settings_, &error_))
            return Fail(tools::kExitUsage, error_);
        problems_.Add(session_->TakeProblems());
        if (!SendTextSettings(*session_, settings_, &error_)) return Fail(tools::kExitPlugin, error_);
        for (const tools::ParameterSetting& s : settings_)
            if (!s.isText) values_.push_back({s.index, s.value});
        return true;
    }

    bool OpenOutputFile() {
        outputWidth_ = options_.sideBySide ? width_ * 2 : width_;
        output_ = tools::OpenOutput(options_.output, outputWidth_, height_, rate_, total_, options_.overwrite, &error_);
        if (!output_) return Fail(tools::kExitOutput, error_);
        return true;
    }

    bool RenderFrames() {
        host::FrameSettings frame;
        frame.bpm = options_.bpm;
        frame.parameters = values_.data();
        frame.parameterCount = values_.size();
        fitted_ = host::Image(width_, height_);
        inputPanel_ = host::Image(width_, height_);
        const auto started = std::chrono::steady_clock::now();
        ProgressBar progress(total_, !options_.quiet);
        for (int i = 0; untilInputEnds_ || i < total_; ++i) {
            const double time = options_.start + double(i) / rate_.value();
            bool inputEnded = false;
            const bool ok = !Interrupted() && FeedInputs(i, time, &inputEnded) &&
                            (inputEnded || (RenderOne(&frame, i, time) && WriteOne(i)));
            if (!ok) {
                progress.Finish();  // the message goes on a line of its own
                return false;
            }
            if (inputEnded) break;
            done_ = i + 1;
            progress.Update(done_);
        }
        progress.Finish();
        seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        session_->Close();
        problems_.Add(session_->TakeProblems());
        return true;
    }

    bool Interrupted() {
        if (!*interrupted_) return false;
        Fail(tools::kExitInterrupted, "interrupted; no output written");
        return true;
    }

    // Uploads what changed; `ended` when a video that decodes to its end has no new picture.
    bool FeedInputs(int i, double time, bool* ended) {
        if (input_ && (i == 0 || !input_->still())) {
            if (!input_->Read(i, time, &picture_, &error_)) return Fail(tools::kExitInput, error_);
            if (i > 0 && untilInputEnds_ && input_->ended()) {
                *ended = true;
                return true;
            }
            // The effect stretches its input over the frame; a picture of
            // another shape is laid in first so it keeps its own.
            const tools::Placement where = tools::PlaceInto(picture_.width, picture_.height, width_, height_, options_.fit);
            const host::Image* shown = &picture_;
            if (where.x != 0 || where.y != 0 || where.width != width_ || where.height != height_) {
                tools::ResampleInto(picture_, where, &fitted_);
                shown = &fitted_;
            }
            session_->SetInputPicture(*shown);
            if (options_.sideBySide) tools::Resample(*shown, &inputPanel_);
        }
        if (input2_ && (i == 0 || !input2_->still())) {
            if (!input2_->Read(i, time, &picture2_, &error_)) return Fail(tools::kExitInput, error_);
            session_->SetSecondInputPicture(picture2_);
        }
        return true;
    }

    bool RenderOne(host::FrameSettings* frame, int i, double time) {
        frame->time = time;
        frame->barPhase = host::BarPhase(time, options_.bpm);
        if (!session_->RenderFrame(*frame)) {
            std::string message = "plug-in '" + pluginPath_ + "': process frame (17) failed at frame " +
                                  std::to_string(i) + " (time " + std::to_string(time) + " s)";
            for (const std::string& p : session_->TakeProblems()) message += "\n  " + p;
            return Fail(tools::kExitPlugin, message + "\n  GL driver: " + renderer_);
        }
        names_.Refresh(session_->plugin(), session_->instance());  // as a host collects events after a frame
        problems_.Add(session_->TakeProblems());
        return true;
    }

    bool WriteOne(int i) {
        if (!output_->Wants(i, total_)) return true;
        rendered_ = session_->ReadOutput();
        const host::Image* premultiplied = &rendered_;
        if (options_.sideBySide) {
            tools::PlaceSideBySide(inputPanel_, rendered_, &sideBySide_);
            premultiplied = &sideBySide_;
        }
        const uint8_t black[3] = {0, 0, 0};
        if (options_.hasBackground || !output_->keepsAlpha())
            tools::CompositeOver(*premultiplied, options_.hasBackground ? options_.background : black, &file_);
        else tools::Unpremultiply(*premultiplied, &file_);
        if (!output_->Write(file_, &error_)) return Fail(tools::kExitOutput, error_);
        return true;
    }

    RunReport Finish() {
        if (!problems_.empty() && options_.strict) {
            output_->Discard();
            std::string message = "plug-in '" + pluginPath_ + "' broke the host's GL contract (--strict):";
            for (const std::string& line : problems_.Lines()) message += "\n  " + line;
            return Failed(tools::kExitPlugin, message);
        }
        if (!output_->Commit(&error_)) {
            output_->Discard();
            return Failed(tools::kExitOutput, error_);
        }
        RunReport report;
        const std::string inputWarning = input_ ? input_->EndWarning() : std::string();
        if (!inputWarning.empty())
            report.warnings.push_back(inputWarning + (untilInputEnds_ ? "; rendered those" : "; its last picture holds"));
        char summary[256];
        std::snprintf(summary, sizeof summary, "%d frame%s, %dx%d, %.2f s at %.5g fps; rendered in %.1f s (%.1f fps)",
                      done_, done_ == 1 ? "" : "s", outputWidth_, height_, done_ / rate_.value(), rate_.value(),
                      seconds_, seconds_ > 0 ? done_ / seconds_ : 0.0);
        const std::string written =
            tools::HasSequenceField(options_.output) ? options_.output : tools::LiteralName(options_.output);
        report.summary = "wrote '" + written + "': " + summary;
        if (!problems_.empty()) {
            report.warnings.push_back("plug-in '" + pluginPath_ + "' raised GL errors or changed the host's GL state:");
            for (const std::string& line : problems_.Lines()) report.warnings.push_back("  " + line);
        }
        return report;
    }

    const Options& options_;
    const volatile std::sig_atomic_t* interrupted_;
    RunReport failure_;
    std::string error_;
    std::string pluginPath_, renderer_;
    std::unique_ptr<host::Plugin> probe_;  // keeps the library loaded, as a host that scanned it does
    tools::PluginIdentity identity_;
    std::vector<tools::ParameterInfo> table_;
    std::vector<std::string> assignments_;
    std::vector<tools::ParameterSetting> settings_;
    bool settingsResolved_ = false;
    int maxWidth_ = 0, maxHeight_ = 0;
    tools::FrameRate rate_;
    std::unique_ptr<tools::InputSource> input_, input2_;
    int width_ = 0, height_ = 0, outputWidth_ = 0, total_ = 0, done_ = 0;
    bool untilInputEnds_ = false;
    std::unique_ptr<host::Session> session_;
    host::ParameterNames names_;
    tools::ProblemCollector problems_{20};
    std::vector<host::ParameterValue> values_;
    std::unique_ptr<tools::OutputSink> output_;
    host::Image picture_, picture2_, fitted_, rendered_, inputPanel_, sideBySide_, file_;
    double seconds_ = 0;
};

}  // namespace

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
    if (!tools::ReadShownNames(tools::LoadPath(path), &table, &error))
        report.warnings.push_back("display names asked without an instance (" + error + ")");
    const std::string title = identity.name + " (" + identity.uniqueId + ", FFGL " + std::to_string(identity.apiMajor) +
                              "." + std::to_string(identity.apiMinor) + " " + identity.kind() + ")";
    std::fputs(tools::ParameterListText(title, table).c_str(), stdout);
    std::fflush(stdout);
    return report;
}

RunReport RunRender(const Options& options, const volatile std::sig_atomic_t* interrupted) {
    return RenderRun(options, interrupted).Run();
}

}  // namespace zr
