#include "tools/zyli-render/render_job.h"

#include "host/gl_context.h"
#include "host/session.h"
#include "tools/core/exit_codes.h"
#include "tools/media/input_source.h"
#include "tools/media/output_sink.h"
#include "tools/core/parameter_settings.h"
#include "tools/media/pixels.h"
#include "tools/core/plugin_probe.h"
#include "tools/core/preset.h"
#include "tools/zyli-render/progress_bar.h"
#include "tools/media/same_file.h"
#include "tools/media/sample_clip.h"
#include "tools/core/shown_names.h"

#include "tools/media/picture_sequence.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zr {
namespace {

RunReport Failed(int code, std::string message) {
    RunReport report;
    report.exitCode = code;
    report.error = std::move(message);
    return report;
}

// The GL problems a run saw, each once with how often, in the order first seen.
class ProblemLog {
public:
    void Add(const std::vector<std::string>& problems) {
        for (const std::string& p : problems) {
            bool known = false;
            for (auto& seen : seen_)
                if (seen.first == p) {
                    ++seen.second;
                    known = true;
                    break;
                }
            if (!known && seen_.size() < 20) seen_.push_back({p, 1});
        }
    }
    bool empty() const { return seen_.empty(); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& seen : seen_)
            lines.push_back(seen.first + (seen.second > 1 ? " (" + std::to_string(seen.second) + " times)" : ""));
        return lines;
    }

private:
    std::vector<std::pair<std::string, int>> seen_;
};

std::string PluginPath(const Options& options, std::string* error) {
    if (!options.plugin.empty()) return options.plugin;
    std::string path;
    if (!tools::DefaultPluginPath(&path, error)) return "";
    return path;
}

// A name without a slash would make the loader search the system folders.
std::string LoadPath(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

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

// Renders are repeatable when the effect's clock follows the time we send;
// the plug-in reads the variable once, so it is set before it is loaded.
void ChooseClock(const Options& options) {
    if (options.wallClock) unsetenv("FX_DEMO_CLOCK");
    else setenv("FX_DEMO_CLOCK", "1", 1);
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

}  // namespace

RunReport RunList(const Options& options) {
    std::string error;
    const std::string path = PluginPath(options, &error);
    if (path.empty()) return Failed(tools::kExitPlugin, error);
    ChooseClock(options);
    tools::PluginIdentity identity;
    std::vector<tools::ParameterInfo> table;
    std::unique_ptr<host::Plugin> plugin = tools::ProbePlugin(path, &identity, &table, &error);
    if (!plugin) return Failed(tools::kExitPlugin, error);
    RunReport report;
    if (!tools::ReadShownNames(LoadPath(path), &table, &error))
        report.warnings.push_back("display names asked without an instance (" + error + ")");
    const std::string title = identity.name + " (" + identity.uniqueId + ", FFGL " + std::to_string(identity.apiMajor) +
                              "." + std::to_string(identity.apiMinor) + " " + identity.kind() + ")";
    std::fputs(tools::ParameterListText(title, table).c_str(), stdout);
    std::fflush(stdout);
    return report;
}

RunReport RunRender(const Options& options, const volatile std::sig_atomic_t* interrupted) {
    std::string error;
    if (!tools::CheckOutputName(options.output, &error)) return Failed(tools::kExitUsage, error);
    if (tools::WritesOverAnInput(options.output, {options.input, options.input2}, &error)) return Failed(tools::kExitUsage, error);

    // The plug-in first, without GL: a bad --set fails before any work.
    const std::string pluginPath = PluginPath(options, &error);
    if (pluginPath.empty()) return Failed(tools::kExitPlugin, error);
    ChooseClock(options);
    tools::PluginIdentity identity;
    std::vector<tools::ParameterInfo> table;
    std::unique_ptr<host::Plugin> probe = tools::ProbePlugin(pluginPath, &identity, &table, &error);
    if (!probe) return Failed(tools::kExitPlugin, error);
    if (!CheckInputs(options, identity, "'" + pluginPath + "'", &error)) return Failed(tools::kExitUsage, error);
    // Names a plug-in gives only to an instance are known once there is one:
    // a --set that matches none now is tried again then.
    std::vector<std::string> assignments;
    if (!options.preset.empty() && !tools::ReadPreset(options.preset, &assignments, &error)) return Failed(tools::kExitUsage, error);
    assignments.insert(assignments.end(), options.settings.begin(), options.settings.end());
    std::vector<tools::ParameterSetting> settings;
    const bool resolved = tools::ResolveSettings(table, assignments, &settings, &error);

    // A context of our own first, so "no GL" is told apart from a plug-in
    // that fails in one, and a size the driver cannot render is refused
    // before anything that large is drawn or read.
    std::string renderer;
    int maxWidth = 0, maxHeight = 0;
    {
        std::unique_ptr<host::GLContext> context = host::GLContext::Create(&error);
        if (!context) return Failed(tools::kExitNoGL, "no OpenGL 4.1 context: " + error);
        renderer = context->Renderer();
        context->MaxFrameSize(&maxWidth, &maxHeight);
    }
    auto tooLarge = [&](int w, int h, const std::string& what) {
        if (w <= maxWidth && h <= maxHeight) return false;
        error = what + " " + std::to_string(w) + "x" + std::to_string(h) + " is larger than the GL driver can render: " +
                "at most " + std::to_string(maxWidth) + "x" + std::to_string(maxHeight) + " (its texture and viewport " +
                "limits; GL driver: " + renderer + ")";
        return true;
    };
    if (options.width > 0 && tooLarge(options.width, options.height, "--size")) return Failed(tools::kExitUsage, error);

    tools::FrameRate rate = options.fpsGiven ? options.fps : tools::FrameRate{30, 1};
    std::unique_ptr<tools::InputSource> input, input2;
    if (identity.type != ffgl::kSource) {
        input = tools::OpenInput(options, &rate, &error);
        if (!input) return Failed(tools::kExitInput, error);
    }
    if (identity.type == ffgl::kMixer) {
        input2 = OpenSecondInput(options, *input, rate, &error);
        if (!input2) return Failed(tools::kExitInput, error);
    }
    const int width = options.width > 0 ? options.width : input ? input->width() : tools::kSampleWidth;
    const int height = options.height > 0 ? options.height : input ? input->height() : tools::kSampleHeight;
    if (tooLarge(width, height, "the input's size")) return Failed(tools::kExitUsage, error + "; give a smaller --size");
    const int total = FrameCount(options, input.get(), rate);
    if (total < 1)
        return Failed(tools::kExitUsage, "cannot tell how long " + (input ? input->description() : "a source's output") +
                                      " is: give --frames or --duration");
    const bool untilInputEnds = input && LengthFromInput(options) && input->decodesToItsEnd();
    host::SessionOptions sessionOptions;
    sessionOptions.pluginPath = LoadPath(pluginPath);
    sessionOptions.width = width;
    sessionOptions.height = height;
    std::unique_ptr<host::Session> session = host::Session::Create(sessionOptions, &error);
    if (!session)
        return Failed(tools::kExitPlugin, "plug-in '" + pluginPath + "': " + error + "\n  GL driver: " + renderer);
    host::ParameterNames names;
    tools::ApplyShownNames(session->plugin(), session->instance(), &names, &table);
    if (!resolved && !tools::ResolveSettings(table, assignments, &settings, &error)) return Failed(tools::kExitUsage, error);
    ProblemLog problems;
    problems.Add(session->TakeProblems());
    if (!SendTextSettings(*session, settings, &error)) return Failed(tools::kExitPlugin, error);

    const int outputWidth = options.sideBySide ? width * 2 : width;
    std::unique_ptr<tools::OutputSink> output =
        tools::OpenOutput(options.output, outputWidth, height, rate, total, options.overwrite, &error);
    if (!output) return Failed(tools::kExitOutput, error);

    std::vector<host::ParameterValue> values;
    for (const tools::ParameterSetting& s : settings)
        if (!s.isText) values.push_back({s.index, s.value});
    host::FrameSettings frame;
    frame.bpm = options.bpm;
    frame.parameters = values.data();
    frame.parameterCount = values.size();

    const uint8_t black[3] = {0, 0, 0};
    const uint8_t* background = options.hasBackground ? options.background : black;
    const bool flatten = options.hasBackground || !output->keepsAlpha();
    host::Image picture, picture2, fitted(width, height), rendered, inputPanel(width, height), sideBySide, file;
    const auto started = std::chrono::steady_clock::now();
    int done = 0;

    ProgressBar progress(total, !options.quiet);
    auto stop = [&](int code, const std::string& message) {
        progress.Finish();  // the message goes on a line of its own
        output->Discard();
        return Failed(code, message);
    };
    for (int i = 0; untilInputEnds || i < total; ++i) {
        if (*interrupted) return stop(tools::kExitInterrupted, "interrupted; no output written");
        const double time = options.start + double(i) / rate.value();
        if (input && (i == 0 || !input->still())) {
            if (!input->Read(i, time, &picture, &error)) return stop(tools::kExitInput, error);
            if (i > 0 && untilInputEnds && input->ended()) break;
            // The effect stretches its input over the frame; a picture of
            // another shape is laid in first so it keeps its own.
            const tools::Placement where = tools::PlaceInto(picture.width, picture.height, width, height, options.fit);
            const host::Image* shown = &picture;
            if (where.x != 0 || where.y != 0 || where.width != width || where.height != height) {
                tools::ResampleInto(picture, where, &fitted);
                shown = &fitted;
            }
            session->SetInputPicture(*shown);
            if (options.sideBySide) tools::Resample(*shown, &inputPanel);
        }
        if (input2 && (i == 0 || !input2->still())) {
            if (!input2->Read(i, time, &picture2, &error)) return stop(tools::kExitInput, error);
            session->SetSecondInputPicture(picture2);
        }
        frame.time = time;
        frame.barPhase = host::BarPhase(time, options.bpm);
        if (!session->RenderFrame(frame)) {
            std::string message = "plug-in '" + pluginPath + "': process frame (17) failed at frame " +
                                  std::to_string(i) + " (time " + std::to_string(time) + " s)";
            for (const std::string& p : session->TakeProblems()) message += "\n  " + p;
            return stop(tools::kExitPlugin, message + "\n  GL driver: " + renderer);
        }
        names.Refresh(session->plugin(), session->instance());  // as a host collects events after a frame
        problems.Add(session->TakeProblems());

        if (output->Wants(i, total)) {
            rendered = session->ReadOutput();
            const host::Image* premultiplied = &rendered;
            if (options.sideBySide) {
                tools::PlaceSideBySide(inputPanel, rendered, &sideBySide);
                premultiplied = &sideBySide;
            }
            if (flatten) tools::CompositeOver(*premultiplied, background, &file);
            else tools::Unpremultiply(*premultiplied, &file);
            if (!output->Write(file, &error)) return stop(tools::kExitOutput, error);
        }
        done = i + 1;
        progress.Update(done);
    }
    progress.Finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    session->Close();
    problems.Add(session->TakeProblems());

    if (!problems.empty() && options.strict) {
        output->Discard();
        std::string message = "plug-in '" + pluginPath + "' broke the host's GL contract (--strict):";
        for (const std::string& line : problems.Lines()) message += "\n  " + line;
        return Failed(tools::kExitPlugin, message);
    }
    if (!output->Commit(&error)) {
        output->Discard();
        return Failed(tools::kExitOutput, error);
    }
    RunReport report;
    const std::string inputWarning = input ? input->EndWarning() : std::string();
    if (!inputWarning.empty())
        report.warnings.push_back(inputWarning + (untilInputEnds ? "; rendered those" : "; its last picture holds"));
    char summary[256];
    std::snprintf(summary, sizeof summary, "%d frame%s, %dx%d, %.2f s at %.5g fps; rendered in %.1f s (%.1f fps)",
                  done, done == 1 ? "" : "s", outputWidth, height, done / rate.value(), rate.value(), seconds,
                  seconds > 0 ? done / seconds : 0.0);
    const std::string written = tools::HasSequenceField(options.output) ? options.output : tools::LiteralName(options.output);
    report.summary = "wrote '" + written + "': " + summary;
    if (!problems.empty()) {
        report.warnings.push_back("plug-in '" + pluginPath + "' raised GL errors or changed the host's GL state:");
        for (const std::string& line : problems.Lines()) report.warnings.push_back("  " + line);
    }
    return report;
}

}  // namespace zr
