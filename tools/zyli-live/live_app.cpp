#include "tools/zyli-live/live_app.h"

#include "tools/core/exit_codes.h"
#include "tools/core/parameter_table.h"
#include "tools/media/picture_files.h"
#include "tools/media/pixels.h"
#include "tools/media/same_file.h"
#include "tools/zyli-live/input_queue.h"

#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

namespace zl {
namespace {

const int kKeys[] = {GLFW_KEY_SPACE, GLFW_KEY_F, GLFW_KEY_S, GLFW_KEY_R, GLFW_KEY_ESCAPE, GLFW_KEY_TAB, GLFW_KEY_H};
const char* const kKeyNames[] = {"space", "f", "s", "r", "esc", "tab", "h"};

}  // namespace

int LiveApp::Setup(std::string* error) {
    const tools::PlaySettings& play = options_.play;
    if (int status = plugin_.Probe(play.plugin, error); status != tools::kExitOk) return status;
    for (const std::string& output : {options_.record, options_.screenshot, options_.windowShot})
        if (!output.empty() && tools::WritesOverAnInput(output, {play.input}, error)) return tools::kExitUsage;
    if (play.input.rfind("/dev/video", 0) == 0 && access(play.input.c_str(), R_OK) != 0) {
        *error = "no camera at " + play.input + " (is it plugged in, and may this user read it?)";
        return tools::kExitInput;
    }
    rate_ = play.fpsGiven ? play.fps : tools::FrameRate{30, 1};
    if (!input_.Open(play, &rate_, error)) return tools::kExitInput;
    width_ = play.width > 0 ? play.width : input_.source().width();
    height_ = play.height > 0 ? play.height : input_.source().height();
    return plugin_.Start(play, width_, height_, error);
}

// One frame through the plug-in in the host's own context, then laid out in the window's.
bool LiveApp::RenderOne(std::string* error) {
    {
        HostContextScope inHost(window_.handle(), plugin_.context());
        const double time = options_.frames > 0 ? double(frame_) / rate_.value() : clock_;
        if (input_.changed() || !show_.paused) {
            if (!input_.Read(time, &inputPicture_, error)) return false;
            plugin_.SetInput(inputPicture_);
        }
        rendered_ = show_.bypass ? inputPicture_ : plugin_.Frame(time, options_.play.bpm);
        plugin_.CollectProblems();
    }
    LayOut();
    recording_.Feed(file_, frame_, options_.frames > 0, &status_);
    return true;
}

// The frame as shown (over the stage colour) and as stills and recordings
// write it, with the input beside it when asked.
void LiveApp::LayOut() {
    const host::Image* premultiplied = &rendered_;
    host::Image both, inputPanel(width_, height_);
    if (show_.sideBySide) {
        tools::Resample(inputPicture_, &inputPanel);
        tools::PlaceSideBySide(inputPanel, rendered_, &both);
        premultiplied = &both;
    }
    const tools::PlaySettings& play = options_.play;
    if (play.hasBackground) tools::CompositeOver(*premultiplied, play.background, &file_);
    else tools::Unpremultiply(*premultiplied, &file_);
    const uint8_t stage[3] = {0x10, 0x10, 0x18};
    tools::CompositeOver(*premultiplied, play.hasBackground ? play.background : stage, &shown_);
}

void LiveApp::ToggleRecording() {
    recording_.Toggle(options_.record, show_.sideBySide ? width_ * 2 : width_, height_, rate_, frame_, &status_);
}

void LiveApp::WriteStill() {
    if (file_.width == 0) return status_.Say("no still: no frame shown yet");
    std::string error;
    const std::string path = "zyli-live-still-" + TimeStamp() + "-" + std::to_string(++stills_) + ".png";
    if (tools::WritePicture(path, tools::PictureFormat::kPng, file_, &error)) status_.Say("wrote " + path);
    else status_.Complain("no still: " + error);
}

void LiveApp::HandleKey(const std::string& key) {
    if (key == "space") show_.paused = !show_.paused;
    else if (key == "f") fullScreen_.Toggle(window_.handle(), options_.monitor, &status_, &show_.panelShown);
    else if (key == "r") ToggleRecording();
    else if (key == "esc") quit_ = true;
    else if (key == "tab" || key == "h") show_.panelShown = !show_.panelShown;
    else if (key == "s") WriteStill();
}

// The steps for this frame, before it is drawn.
bool LiveApp::FollowScript(const std::vector<ScriptStep>& script, std::string* error) {
    for (const ScriptStep& step : script) {
        if (step.frame != frame_) continue;
        if (step.action == "key") HandleKey(step.argument);
        else if (step.action == "save-preset") panel_.SavePreset(step.argument);
        else if (!plugin_.Apply(step.argument, error)) return false;
    }
    return true;
}

// After the frame: what the plug-in says each value set this frame now is.
void LiveApp::ReportScriptedValues(const std::vector<ScriptStep>& script) {
    for (const ScriptStep& step : script)
        if (step.frame == frame_ && step.action == "set") {
            const std::optional<float> reported = plugin_.Reported(step.argument);
            std::printf("frame %d: %s -> the plug-in reports %s\n", frame_, step.argument.c_str(),
                        reported ? tools::FormatNumber(*reported).c_str() : "nothing");
        }
}

int LiveApp::Run(const volatile std::sig_atomic_t* interrupted) {
    std::string error;
    int setup = tools::kExitOk;
    {
        // The session makes its own context current: not while the window's is.
        HostContextScope inHost(window_.handle(), nullptr);
        setup = Setup(&error);
    }
    if (setup != tools::kExitOk) return Fail(setup, error);
    std::vector<ScriptStep> script;
    if (!options_.script.empty() && !ReadScript(options_.script, &script, &error))
        return Fail(tools::kExitUsage, error);

    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    InputQueue keys;
    keys.Install(window_.handle());
    const auto framePeriod = std::chrono::duration<double>(options_.maxFps > 0 ? 1.0 / options_.maxFps : 0.0);
    while (!quit_ && !*interrupted && !glfwWindowShouldClose(window_.handle())) {
        const Clock::time_point frameStart = Clock::now();
        glfwPollEvents();
        if (!FollowScript(script, &error)) return Fail(tools::kExitUsage, error);
        if (!RenderOne(&error)) return Fail(tools::kExitInput, error);
        panel_.CollectPassTimes(passTimes_);
        ReportScriptedValues(script);

        const std::vector<int> pressed = keys.FeedPanel(ImGui::GetIO().WantCaptureKeyboard);
        window_.BeginFrame(shown_);
        if (options_.printPanel && frame_ == 0) panel_.Describe();
        panel_.Draw(width_, height_, recording_.active());
        for (int key : pressed)
            for (size_t k = 0; k < std::size(kKeys); ++k)
                if (key == kKeys[k]) HandleKey(kKeyNames[k]);
        window_.EndFrame();
        const bool lastFrame = options_.frames > 0 && frame_ + 1 >= options_.frames;
        if (lastFrame && !options_.windowShot.empty() && !window_.SaveShot(options_.windowShot, &error))
            return Fail(tools::kExitOutput, error);
        window_.Show();

        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        if (!show_.paused) clock_ += seconds;
        panel_.AddFrameTime(seconds);
        ++frame_;
        if (options_.frames > 0 && frame_ >= options_.frames) break;
        if (framePeriod.count() > 0)
            std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(framePeriod));
    }
    return Finish();
}

int LiveApp::Finish() {
    if (options_.frames > 0) {
        // A scripted run says what its graph shows, once every report is in.
        passTimes_.Settle();
        panel_.CollectPassTimes(passTimes_);
        panel_.DescribePassTimes();
    }
    int status = tools::kExitOk;
    std::string error;
    if (!options_.screenshot.empty() &&
        !tools::WritePicture(options_.screenshot, tools::PictureFormatOf(options_.screenshot), file_, &error))
        status = Fail(tools::kExitOutput, error);
    // A recording is finished, never left half written, however the run ends.
    if (recording_.active()) ToggleRecording();
    HostContextScope inHost(window_.handle(), plugin_.context());
    plugin_.Close();
    return status;
}

}  // namespace zl
