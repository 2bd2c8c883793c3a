// zyli-live: plays an FFGL 2.x effect in a window with a control panel built
// from the plug-in's own parameters. The plug-in runs in the same headless
// host as zyli-render (its own context, the contract checked after every
// call); the window only shows the frames, so what it shows is what
// zyli-render writes for the same input, parameters and times.
#include "host/gl_context.h"
#include "host/plugin_log.h"
#include "host/session.h"
#include "tools/zyli-live/input_queue.h"
#include "tools/zyli-live/live_options.h"
#include "tools/zyli-live/pass_times.h"
#include "tools/core/exit_codes.h"
#include "tools/media/input_source.h"
#include "tools/media/output_sink.h"
#include "tools/core/parameter_settings.h"
#include "tools/media/picture_files.h"
#include "tools/media/pixels.h"
#include "tools/core/plugin_probe.h"
#include "tools/core/preset.h"
#include "tools/media/same_file.h"
#include "tools/media/sample_clip.h"
#include "tools/core/shown_names.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
std::string gGlfwError;

void OnSignal(int) { gInterrupted = 1; }
void OnGlfwError(int, const char* text) { gGlfwError = text ? text : ""; }

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "zyli-live: %s\n", message.c_str());
    return code;
}

std::string LoadPath(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

// "stab 0.120 fields 0.480 ...", as the plug-in printed it.
std::string PassText(const zl::PassReport& report) {
    std::string text;
    char value[32];
    for (size_t i = 0; i < report.names.size(); ++i) {
        std::snprintf(value, sizeof value, " %.3f", double(report.ms[i]));
        text += (i ? " " : "") + report.names[i] + value;
    }
    return text;
}

std::string TimeStamp() {
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", std::localtime(&now));
    return text;
}

// The window's one GL object: the texture the frames are shown from.
class ShownTexture {
public:
    ShownTexture() { glGenTextures(1, &name_); }
    ~ShownTexture() { glDeleteTextures(1, &name_); }
    ShownTexture(const ShownTexture&) = delete;
    ShownTexture& operator=(const ShownTexture&) = delete;
    void Upload(const host::Image& picture) {
        glBindTexture(GL_TEXTURE_2D, name_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ImTextureID id() const { return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(name_)); }

private:
    GLuint name_ = 0;
};

// The input, looped: a clip starts over from its first frame when it ends.
class LoopedInput {
public:
    bool Open(const tools::PlaySettings& options, tools::FrameRate* rate, std::string* error) {
        options_ = options;
        input_ = tools::OpenInput(options_, rate, error);
        if (!input_) return false;
        rate_ = *rate;
        length_ = input_->FramesFrom(0, rate_);
        return true;
    }
    tools::InputSource& source() { return *input_; }
    // The source keeps its own speed on the clock: frames are skipped when
    // drawing is slower than the source, and `picture` keeps the last one
    // when drawing is faster.
    bool Read(double time, host::Image* picture, std::string* error) {
        if (input_->still() && next_ > 0) return true;
        long wanted = std::max(0L, long(std::floor((time - loopStart_) * rate_.value() + 1e-6)));
        if (next_ > 0 && wanted < next_) return true;
        do {
            if (length_ > 0 && next_ >= length_) {
                tools::FrameRate rate = rate_;
                input_ = tools::OpenInput(options_, &rate, error);
                if (!input_) return false;
                loopStart_ += double(next_) / rate_.value();
                wanted -= next_;
                next_ = 0;
            }
            if (!input_->Read(int(next_++), time, picture, error)) return false;
        } while (next_ <= wanted);
        return true;
    }
    bool changed() const { return !input_->still() || next_ <= 1; }

private:
    tools::PlaySettings options_;
    std::unique_ptr<tools::InputSource> input_;
    tools::FrameRate rate_;
    int length_ = 0;
    long next_ = 0;
    double loopStart_ = 0;  // the clock's time at the loop's first frame
};

// The GL problems the plug-in caused, newest last, each once, for the panel.
class ProblemList {
public:
    void Add(const std::vector<std::string>& problems) {
        for (const std::string& p : problems) {
            if (std::find(lines_.begin(), lines_.end(), p) != lines_.end()) continue;
            lines_.push_back(p);
            std::fprintf(stderr, "zyli-live: GL problem: %s\n", p.c_str());
            if (lines_.size() > 12) lines_.pop_front();
        }
    }
    const std::deque<std::string>& lines() const { return lines_; }

private:
    std::deque<std::string> lines_;
};

class LiveApp {
public:
    LiveApp(zl::LiveOptions options, GLFWwindow* window, zl::StderrPassTimes& passTimes)
        : options_(std::move(options)), window_(window), passTimes_(passTimes) {}

    int Run();

private:
    int Setup();
    bool RenderOne(std::string* error);
    void DrawPanel();
    void DescribePanel() const;
    void CollectPassTimes();
    void HandleKey(const std::string& key);
    bool ApplyAssignment(const std::string& assignment, std::string* error);
    void ToggleRecording();
    bool SaveWindow(int width, int height, const std::string& path, std::string* error);
    void ToggleFullScreen();
    bool SavePreset(const std::string& path);
    bool LoadPreset(const std::string& path);
    void Say(const std::string& text) {
        status_ = text;
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    // What went wrong goes to the panel and to standard error.
    void Complain(const std::string& text) {
        status_ = text;
        std::fprintf(stderr, "zyli-live: %s\n", text.c_str());
    }

    zl::LiveOptions options_;
    GLFWwindow* window_;
    zl::StderrPassTimes& passTimes_;
    zl::PassReport passes_;  // the latest report
    int passReports_ = 0;
    std::string pluginPath_, pluginName_;
    std::vector<tools::ParameterInfo> table_;
    std::vector<float> values_;  // indexed like the plug-in's parameters
    std::vector<host::ParameterValue> sent_;
    std::unique_ptr<host::Session> session_;
    LoopedInput input_;
    tools::FrameRate rate_;
    int width_ = 0, height_ = 0;
    host::Image inputPicture_, rendered_, shown_, file_;
    std::unique_ptr<tools::OutputSink> recording_;
    std::string recordingPath_;
    std::chrono::steady_clock::time_point recordingSince_;
    int recordingFromFrame_ = 0;
    long recordedFrames_ = 0;
    ProblemList problems_;
    std::vector<float> frameMs_ = std::vector<float>(120, 0.0f);
    std::string status_;
    char presetPath_[256] = "look.preset";
    int frame_ = 0, stills_ = 0;
    double clock_ = 0;
    bool paused_ = false, sideBySide_ = false, bypass_ = false, quit_ = false, panelShown_ = true;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
};

int LiveApp::Setup() {
    std::string error;
    tools::PlaySettings& r = options_.play;
    if (!r.plugin.empty()) pluginPath_ = r.plugin;
    else if (!tools::DefaultPluginPath(&pluginPath_, &error)) return Fail(tools::kExitPlugin, error);
    setenv("FX_DEMO_CLOCK", "1", 1);  // the effect's clock follows the time sent

    tools::PluginIdentity identity;
    std::unique_ptr<host::Plugin> probe = tools::ProbePlugin(pluginPath_, &identity, &table_, &error);
    if (!probe) return Fail(tools::kExitPlugin, error);
    probe.reset();
    if (identity.type != ffgl::kEffect)
        return Fail(tools::kExitUsage, "'" + pluginPath_ + "' is an FFGL " + identity.kind() + "; zyli-live plays effects");
    pluginName_ = identity.name;

    for (const std::string& output : {options_.record, options_.screenshot, options_.windowShot})
        if (!output.empty() && tools::WritesOverAnInput(output, {r.input}, &error)) return Fail(tools::kExitUsage, error);
    if (r.input.rfind("/dev/video", 0) == 0 && access(r.input.c_str(), R_OK) != 0)
        return Fail(tools::kExitInput, "no camera at " + r.input + " (is it plugged in, and may this user read it?)");
    rate_ = r.fpsGiven ? r.fps : tools::FrameRate{30, 1};
    if (!input_.Open(r, &rate_, &error)) return Fail(tools::kExitInput, error);
    width_ = r.width > 0 ? r.width : input_.source().width();
    height_ = r.height > 0 ? r.height : input_.source().height();

    host::SessionOptions sessionOptions;
    sessionOptions.pluginPath = LoadPath(pluginPath_);
    sessionOptions.width = width_;
    sessionOptions.height = height_;
    session_ = host::Session::Create(sessionOptions, &error);
    if (!session_) return Fail(tools::kExitPlugin, "plug-in '" + pluginPath_ + "' cannot be instantiated: " + error);
    host::ParameterNames names;
    tools::ApplyShownNames(session_->plugin(), session_->instance(), &names, &table_);
    problems_.Add(session_->TakeProblems());

    values_.assign(table_.size(), 0.0f);
    for (const tools::ParameterInfo& p : table_)
        if (p.index < values_.size()) values_[p.index] = p.defaultValue;
    std::vector<std::string> assignments;
    if (!r.preset.empty() && !tools::ReadPreset(r.preset, &assignments, &error)) return Fail(tools::kExitUsage, error);
    assignments.insert(assignments.end(), r.settings.begin(), r.settings.end());
    for (const std::string& a : assignments)
        if (!ApplyAssignment(a, &error)) return Fail(tools::kExitUsage, error);
    return tools::kExitOk;
}

bool LiveApp::ApplyAssignment(const std::string& assignment, std::string* error) {
    tools::ParameterSetting setting;
    if (!tools::ResolveSetting(table_, assignment, &setting, error)) return false;
    if (setting.isText || setting.index >= values_.size()) {
        *error = "'" + assignment + "': text parameters are not played live";
        return false;
    }
    values_[setting.index] = setting.value;
    return true;
}

// One frame through the plug-in in the host's own context, then back to the window's.
bool LiveApp::RenderOne(std::string* error) {
    glfwMakeContextCurrent(nullptr);
    session_->context().MakeCurrent();
    const double time = options_.frames > 0 ? double(frame_) / rate_.value() : clock_;
    bool ok = true;
    if (input_.changed() || !paused_) {
        if (!input_.Read(time, &inputPicture_, error)) ok = false;
        else session_->SetInputPicture(inputPicture_);
    }
    if (ok) {
        sent_.clear();
        for (const tools::ParameterInfo& p : table_)
            if (!p.isText()) sent_.push_back({p.index, values_[p.index]});
        host::FrameSettings frame;
        frame.time = time;
        frame.bpm = options_.play.bpm;
        frame.barPhase = host::BarPhase(time, frame.bpm);
        frame.parameters = sent_.data();
        frame.parameterCount = sent_.size();
        if (!bypass_ && !session_->RenderFrame(frame))
            problems_.Add({"process frame (17) failed at " + std::to_string(time) + " s"});
        rendered_ = bypass_ ? inputPicture_ : session_->ReadOutput();
        problems_.Add(session_->TakeProblems());
    }
    host::GLContext::ReleaseCurrent();
    glfwMakeContextCurrent(window_);
    if (!ok) return false;

    const host::Image* premultiplied = &rendered_;
    host::Image both, inputPanel(width_, height_);
    if (sideBySide_) {
        tools::Resample(inputPicture_, &inputPanel);
        tools::PlaceSideBySide(inputPanel, rendered_, &both);
        premultiplied = &both;
    }
    if (options_.play.hasBackground) tools::CompositeOver(*premultiplied, options_.play.background, &file_);
    else tools::Unpremultiply(*premultiplied, &file_);
    const uint8_t stage[3] = {0x10, 0x10, 0x18};
    tools::CompositeOver(*premultiplied, options_.play.hasBackground ? options_.play.background : stage, &shown_);
    // A recording lasts as long as it records, at its rate: the picture shown
    // is written as often as the time since R asks for, or not at all when
    // drawing outruns the rate. Runs on the fixed clock count drawn frames.
    const double recorded =
        options_.frames > 0 ? double(frame_ - recordingFromFrame_) / rate_.value()
                            : std::chrono::duration<double>(std::chrono::steady_clock::now() - recordingSince_).count();
    const long due = long(std::floor(recorded * rate_.value() + 1e-6)) + 1;
    std::string writeError;
    for (; recording_ && recordedFrames_ < due; ++recordedFrames_)
        if (!recording_->Write(file_, &writeError)) {
            recording_->Discard();
            recording_.reset();
            Complain("recording to " + recordingPath_ + " stopped, its file removed: " + writeError);
        }
    return true;
}

// The back buffer as drawn, before it is shown.
bool LiveApp::SaveWindow(int width, int height, const std::string& path, std::string* error) {
    host::Image window(width, height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, window.rgba.data());
    for (size_t i = 3; i < window.rgba.size(); i += 4) window.rgba[i] = 255;
    return tools::WritePicture(path, tools::PictureFormat::kPng, window, error);
}

void LiveApp::ToggleRecording() {
    std::string error;
    if (recording_) {
        if (recording_->Commit(&error)) Say("recorded " + recordingPath_);
        else Complain("recording to " + recordingPath_ + " failed, its file removed: " + error);
        recording_.reset();
        return;
    }
    recordingPath_ = options_.record.empty() ? "zyli-live-" + TimeStamp() + ".mp4" : options_.record;
    const int width = sideBySide_ ? width_ * 2 : width_;
    if (!tools::CheckOutputName(recordingPath_, &error) ||
        !(recording_ = tools::OpenOutput(recordingPath_, width, height_, rate_, 0, false, &error)))
        Complain("cannot record: " + error);
    else Say("recording to " + recordingPath_);
    recordingSince_ = std::chrono::steady_clock::now();
    recordingFromFrame_ = frame_;
    recordedFrames_ = 0;
}

void LiveApp::ToggleFullScreen() {
    if (GLFWmonitor* current = glfwGetWindowMonitor(window_)) {
        (void)current;
        glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedW_, windowedH_, 0);
        panelShown_ = true;
        return Say("windowed");
    }
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (count == 0) return Say("no monitor to go full screen on");
    if (options_.monitor >= count)
        Complain("warning: no monitor " + std::to_string(options_.monitor) + " (there are " + std::to_string(count) +
                 ", numbered from 0): full screen on the primary one");
    GLFWmonitor* monitor = monitors[options_.monitor < count ? options_.monitor : 0];
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    glfwGetWindowPos(window_, &windowedX_, &windowedY_);
    glfwGetWindowSize(window_, &windowedW_, &windowedH_);
    glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    panelShown_ = false;  // the show is the picture; Tab or H brings the panel back
    Say("full screen on " + std::string(glfwGetMonitorName(monitor) ? glfwGetMonitorName(monitor) : "a monitor") + " (" +
        std::to_string(mode->width) + "x" + std::to_string(mode->height) + ")");
}

void LiveApp::HandleKey(const std::string& key) {
    if (key == "space") paused_ = !paused_;
    else if (key == "f") ToggleFullScreen();
    else if (key == "r") ToggleRecording();
    else if (key == "esc") quit_ = true;
    else if (key == "tab" || key == "h") panelShown_ = !panelShown_;
    else if (key == "s" && file_.width == 0) Say("no still: no frame shown yet");
    else if (key == "s") {
        std::string error;
        const std::string path = "zyli-live-still-" + TimeStamp() + "-" + std::to_string(++stills_) + ".png";
        if (tools::WritePicture(path, tools::PictureFormat::kPng, file_, &error)) Say("wrote " + path);
        else Complain("no still: " + error);
    }
}

bool LiveApp::SavePreset(const std::string& path) {
    std::string error;
    if (!tools::WritePreset(path, pluginName_, table_, values_, &error)) {
        Say(error);
        return false;
    }
    Say("saved " + path);
    return true;
}

bool LiveApp::LoadPreset(const std::string& path) {
    std::string error;
    std::vector<std::string> assignments;
    bool ok = tools::ReadPreset(path, &assignments, &error);
    for (size_t i = 0; ok && i < assignments.size(); ++i) ok = ApplyAssignment(assignments[i], &error);
    Say(ok ? "loaded " + path : error);
    return ok;
}

void LiveApp::CollectPassTimes() {
    for (zl::PassReport& report : passTimes_.Take()) {
        passes_ = std::move(report);
        ++passReports_;
    }
}

void LiveApp::DrawPanel() {
    if (!panelShown_) return;
    // Wide enough for every label whole beside a usable control, never wider
    // or taller than the window.
    const ImGuiStyle& style = ImGui::GetStyle();
    float labelWidth = 0;
    for (const tools::ParameterInfo& p : table_) labelWidth = std::max(labelWidth, ImGui::CalcTextSize(p.displayName.c_str()).x);
    const float controlWidth = 140;
    const float resetWidth = ImGui::CalcTextSize("reset").x + style.FramePadding.x * 2 + style.ItemSpacing.x;
    const float wanted = resetWidth + controlWidth + style.ItemInnerSpacing.x + labelWidth + style.WindowPadding.x * 2 +
                         style.ScrollbarSize;
    const ImVec2 window = ImGui::GetIO().DisplaySize;
    const ImVec2 largest(std::max(1.0f, window.x - 16), std::max(1.0f, window.y - 16));
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(std::min(wanted, largest.x), std::min(560.0f, largest.y)), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(wanted, largest.x), std::min(120.0f, largest.y)), largest);
    ImGui::Begin(pluginName_.c_str());
    ImGui::PushItemWidth(-(labelWidth + style.ItemInnerSpacing.x));
    ImGui::Text("%.1f frames/s, %dx%d%s%s", ImGui::GetIO().Framerate, width_, height_, paused_ ? ", paused" : "",
                recording_ ? ", recording" : "");
    char scale[48];
    std::snprintf(scale, sizeof scale, "0 to 100 ms, now %.0f", double(frameMs_.back()));
    ImGui::PlotLines("ms a frame", frameMs_.data(), int(frameMs_.size()), 0, scale, 0.0f, 100.0f, ImVec2(0, 40));
    if (passReports_ > 0) {
        ImGui::PlotHistogram("passes ms", passes_.ms.data(), int(passes_.ms.size()), 0, nullptr, 0.0f, FLT_MAX,
                             ImVec2(0, 40));
        ImGui::TextWrapped("%s", PassText(passes_).c_str());
    }
    ImGui::Checkbox("side by side", &sideBySide_);
    ImGui::SameLine();
    ImGui::Checkbox("bypass", &bypass_);
    ImGui::SameLine();
    if (ImGui::Button("reset all"))
        for (const tools::ParameterInfo& p : table_) values_[p.index] = p.defaultValue;
    ImGui::Separator();
    for (const tools::ParameterInfo& p : table_) {
        if (p.isText()) continue;
        ImGui::PushID(int(p.index));
        float& value = values_[p.index];
        if (ImGui::SmallButton("reset")) value = p.defaultValue;
        ImGui::SameLine();
        if (p.isOption()) {
            int chosen = 0;
            for (size_t i = 0; i < p.options.size(); ++i)
                if (p.options[i].value == value) chosen = int(i);
            const char* preview = p.options.empty() ? "" : p.options[size_t(chosen)].label.c_str();
            if (ImGui::BeginCombo(p.displayName.c_str(), preview)) {
                for (size_t i = 0; i < p.options.size(); ++i)
                    if (ImGui::Selectable(p.options[i].label.c_str(), int(i) == chosen)) value = p.options[i].value;
                ImGui::EndCombo();
            }
        } else if (p.isBoolean()) {
            bool on = value >= 0.5f;
            if (ImGui::Checkbox(p.displayName.c_str(), &on)) value = on ? 1.0f : 0.0f;
        } else {
            ImGui::SliderFloat(p.displayName.c_str(), &value, p.min, p.max, "%.3f");
        }
        ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::InputText("preset", presetPath_, sizeof presetPath_);
    if (ImGui::Button("save")) SavePreset(presetPath_);
    ImGui::SameLine();
    if (ImGui::Button("load")) LoadPreset(presetPath_);
    if (!status_.empty()) ImGui::TextWrapped("%s", status_.c_str());
    if (!problems_.lines().empty()) {
        ImGui::TextColored(ImVec4(1, 0.5f, 0.3f, 1), "The plug-in's GL problems:");
        for (const std::string& line : problems_.lines()) ImGui::TextWrapped("%s", line.c_str());
    }
    ImGui::PopItemWidth();
    ImGui::End();
}

// Asked for, a run says once which controls the panel has, so a script can check them.
void LiveApp::DescribePanel() const {
    for (const tools::ParameterInfo& p : table_)
        if (!p.isText())
            std::printf("panel: %s '%s' %s\n", p.isOption() ? "list" : p.isBoolean() ? "switch" : "slider",
                        p.displayName.c_str(), tools::RangeText(p).c_str());
}

int LiveApp::Run() {
    // The session makes its own context current: not while the window's is.
    glfwMakeContextCurrent(nullptr);
    const int setup = Setup();
    host::GLContext::ReleaseCurrent();
    glfwMakeContextCurrent(window_);
    if (setup != tools::kExitOk) return setup;
    std::vector<zl::ScriptStep> script;
    std::string error;
    if (!options_.script.empty() && !zl::ReadScript(options_.script, &script, &error))
        return Fail(tools::kExitUsage, error);

    ShownTexture texture;
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    const int keys[] = {GLFW_KEY_SPACE, GLFW_KEY_F, GLFW_KEY_S, GLFW_KEY_R, GLFW_KEY_ESCAPE, GLFW_KEY_TAB, GLFW_KEY_H};
    const char* keyNames[] = {"space", "f", "s", "r", "esc", "tab", "h"};
    zl::InputQueue input;
    input.Install(window_);
    const auto framePeriod = std::chrono::duration<double>(options_.maxFps > 0 ? 1.0 / options_.maxFps : 0.0);
    while (!quit_ && !gInterrupted && !glfwWindowShouldClose(window_)) {
        const Clock::time_point frameStart = Clock::now();
        glfwPollEvents();
        for (const zl::ScriptStep& step : script) {
            if (step.frame != frame_) continue;
            if (step.action == "key") HandleKey(step.argument);
            else if (step.action == "save-preset") SavePreset(step.argument);
            else if (!ApplyAssignment(step.argument, &error)) return Fail(tools::kExitUsage, error);
        }
        if (!RenderOne(&error)) return Fail(tools::kExitInput, error);
        CollectPassTimes();
        for (const zl::ScriptStep& step : script)
            if (step.frame == frame_ && step.action == "set") {
                tools::ParameterSetting s;
                tools::ResolveSetting(table_, step.argument, &s, &error);
                const std::optional<float> reported = session_->plugin().GetParameter(session_->instance(), s.index);
                std::printf("frame %d: %s -> the plug-in reports %s\n", frame_, step.argument.c_str(),
                            reported ? tools::FormatNumber(*reported).c_str() : "nothing");
            }
        texture.Upload(shown_);

        const std::vector<int> pressed = input.FeedPanel(ImGui::GetIO().WantCaptureKeyboard);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        int fbWidth = 0, fbHeight = 0;
        glfwGetFramebufferSize(window_, &fbWidth, &fbHeight);
        const float scale = std::min(float(fbWidth) / float(shown_.width), float(fbHeight) / float(shown_.height));
        const ImVec2 size(float(shown_.width) * scale, float(shown_.height) * scale);
        const ImVec2 corner((float(fbWidth) - size.x) / 2, (float(fbHeight) - size.y) / 2);
        // Rows are bottom-up in the picture: v runs the other way.
        ImGui::GetBackgroundDrawList()->AddImage(texture.id(), corner, ImVec2(corner.x + size.x, corner.y + size.y),
                                                 ImVec2(0, 1), ImVec2(1, 0));
        if (options_.printPanel && frame_ == 0) DescribePanel();
        DrawPanel();
        for (int key : pressed)
            for (size_t k = 0; k < std::size(keys); ++k)
                if (key == keys[k]) HandleKey(keyNames[k]);
        ImGui::Render();
        glViewport(0, 0, fbWidth, fbHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        const bool lastFrame = options_.frames > 0 && frame_ + 1 >= options_.frames;
        if (lastFrame && !options_.windowShot.empty() && !SaveWindow(fbWidth, fbHeight, options_.windowShot, &error))
            return Fail(tools::kExitOutput, error);
        glfwSwapBuffers(window_);

        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        if (!paused_) clock_ += seconds;
        std::rotate(frameMs_.begin(), frameMs_.begin() + 1, frameMs_.end());
        frameMs_.back() = float(seconds * 1000.0);
        ++frame_;
        if (options_.frames > 0 && frame_ >= options_.frames) break;
        if (framePeriod.count() > 0)
            std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(framePeriod));
    }

    if (options_.frames > 0) {
        // A scripted run says what its graph shows, once every report is in.
        passTimes_.Settle();
        CollectPassTimes();
        if (passReports_ > 0)
            std::printf("panel: pass times from %d reports, the last: %s\n", passReports_, PassText(passes_).c_str());
    }
    int status = tools::kExitOk;
    if (!options_.screenshot.empty()) {
        if (!tools::WritePicture(options_.screenshot, tools::PictureFormatOf(options_.screenshot), file_, &error))
            status = Fail(tools::kExitOutput, error);
    }
    // A recording is finished, never left half written, however the run ends.
    if (recording_) ToggleRecording();
    glfwMakeContextCurrent(nullptr);
    session_->context().MakeCurrent();
    session_->Close();
    host::GLContext::ReleaseCurrent();
    glfwMakeContextCurrent(window_);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    zl::LiveOptions options;
    std::string error;
    if (!zl::ParseLiveOptions(argc, argv, &options, &error)) return Fail(tools::kExitUsage, error + " (see --help)");
    if (options.help) {
        std::fputs(zl::LiveHelpText().c_str(), stdout);
        return tools::kExitOk;
    }
    if (options.version) {
        std::puts("zyli-live " ZYLI_RENDER_VERSION);
        return tools::kExitOk;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // An encoder that dies (a full disk) must show up as a failed write, not end the show.
    std::signal(SIGPIPE, SIG_IGN);

    // The plug-in prints its pass times on standard error when FX_PASS_TIMES
    // is set; other plug-ins may send them through the log callback.
    zl::StderrPassTimes passTimes;
    if (std::getenv("FX_PASS_TIMES")) passTimes.Start();
    host::SetPluginLogSink(
        [](const std::string& line, void* tap) {
            std::fprintf(stderr, "zyli-live: plug-in: %s\n", line.c_str());
            auto* passes = static_cast<zl::StderrPassTimes*>(tap);
            if (!passes->started()) passes->Add(line);
        },
        &passTimes);

    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit())
        return Fail(tools::kExitNoGL, "no display to open a window on (" + gGlfwError +
                                       "); set DISPLAY, or render files with zyli-render");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "zyli-live", nullptr, nullptr);
    if (!window) {
        const std::string why = gGlfwError;
        glfwTerminate();
        return Fail(tools::kExitNoGL, "the display gives no OpenGL 4.1 core context (" + why + ")");
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(options.frames > 0 ? 0 : 1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the user's files
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 410");
    int status = 0;
    {
        LiveApp app(options, window, passTimes);
        status = app.Run();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}
