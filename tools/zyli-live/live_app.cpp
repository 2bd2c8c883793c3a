#include "tools/zyli-live/live_app.h"

#include "tools/core/exit_codes.h"
#include "tools/core/memory_budget.h"
#include "tools/core/parameter_table.h"
#include "tools/media/pending_file.h"
#include "tools/media/picture_files.h"
#include "tools/media/same_file.h"
#include "tools/media/video_writer.h"
#include "tools/zyli-live/input_queue.h"

#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

namespace zl {
namespace {

// In the order of kScriptKeys, the names scripts press them by.
const int kKeys[] = {GLFW_KEY_SPACE, GLFW_KEY_F, GLFW_KEY_S, GLFW_KEY_R, GLFW_KEY_ESCAPE, GLFW_KEY_TAB, GLFW_KEY_H};

}  // namespace

int LiveApp::Setup(std::string* error) {
    const tools::PlaySettings& play = options_.play;
    if (int status = plugin_.Probe(play.plugin, error); status != tools::kExitOk) return status;
    for (const std::string& output : {options_.record, options_.screenshot, options_.windowShot})
        if (!output.empty() && tools::WritesOverAnInput(output, {play.input}, error)) return tools::kExitUsage;
    if (!options_.record.empty() && !Recording::CheckName(options_.record, error)) return tools::kExitUsage;
    panel_.KeepFromPresets({play.input, options_.script});
    if (play.input.rfind("/dev/video", 0) == 0 && access(play.input.c_str(), R_OK) != 0) {
        *error = "no camera at " + play.input + " (is it plugged in, and may this user read it?)";
        return tools::kExitInput;
    }
    if (!playback_.Open(play, error)) return tools::kExitInput;
    // Before anything of that size is made, as zyli-render refuses it: the
    // show may turn side by side and record at any time, so both are counted.
    const tools::VideoFormat take = options_.record.empty() ? tools::VideoFormat::kMp4 : tools::VideoFormatOf(options_.record);
    const uint64_t needed = tools::RenderMemoryEstimate(playback_.width(), playback_.height(), true, playback_.inputPixels(),
                                                        tools::EncoderBytesPerPixel(take));
    *error = tools::MemoryRefusal(needed, options_.maxMemory, std::to_string(playback_.width()) + "x" + std::to_string(playback_.height()));
    if (!error->empty()) return tools::kExitUsage;
    return plugin_.Start(play, playback_.width(), playback_.height(), error);
}

// One frame through the plug-in in the host's own context, then laid out in the window's.
bool LiveApp::RenderOne(std::string* error) {
    {
        HostContextScope inHost(window_.handle(), plugin_.context());
        const double time = options_.frames > 0 ? double(frame_) / playback_.rate().value() : clock_;
        if (!playback_.Render(plugin_, time, show_, error)) return false;
    }
    playback_.LayOut(show_);
    if (recording_.active())
        recording_.Feed(playback_.FileLaidOut(recording_.sideBySide()), frame_, options_.frames > 0, &status_);
    return true;
}

void LiveApp::ToggleRecording() {
    const int width = show_.sideBySide ? playback_.width() * 2 : playback_.width();
    recording_.Toggle(options_.record, width, playback_.height(), show_.sideBySide, playback_.rate(), frame_,
                      &status_);
}

void LiveApp::WriteStill() {
    if (playback_.file().width == 0) return status_.Say("no still: no frame shown yet");
    std::string error;
    const std::string stamp = TimeStamp();
    auto name = [&] { return "zyli-live-still-" + stamp + "-" + std::to_string(stills_) + ".png"; };
    ++stills_;
    tools::PendingFile file;
    if (!file.Reserve(name(), &error) ||
        !tools::WritePictureInto(&file, tools::PictureFormat::kPng, playback_.file(), &error))
        return status_.Complain("no still: " + error);
    // Another zyli-live in this folder may take the same second: the next free number.
    bool taken = true;
    for (int tries = 0; taken && tries < 1000; ++tries)
        if (file.CommitIfFree(name(), &taken, &error)) return status_.Say("wrote " + name());
        else if (taken) ++stills_;
    status_.Complain("no still: " + error);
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
        else if (step.action == "switch" && step.argument == "side-by-side") show_.sideBySide = !show_.sideBySide;
        else if (step.action == "switch") show_.bypass = !show_.bypass;
        else if (step.action == "press") panel_.Press(step.argument);
        else if (step.action == "save-preset") panel_.SavePreset(step.argument);
        else if (!plugin_.Apply(step.argument, error)) return false;
    }
    return true;
}

// After the frame: what the plug-in says each value set this frame now is.
void LiveApp::ReportScriptedValues(const std::vector<ScriptStep>& script) {
    for (const ScriptStep& step : script)
        if (step.frame == frame_ && step.action == "set") {
            // Asked after RenderOne, so the plug-in has already drawn a frame with the new value.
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
        window_.BeginFrame(playback_.shown());
        if (options_.printPanel && frame_ == 0) panel_.Describe();
        panel_.Draw(playback_.width(), playback_.height(), recording_.active());
        for (int key : pressed)
            for (size_t k = 0; k < std::size(kKeys) && k < kScriptKeys.size(); ++k)
                if (key == kKeys[k]) HandleKey(kScriptKeys[k]);
        window_.EndFrame();
        const bool lastFrame = options_.frames > 0 && frame_ + 1 >= options_.frames;
        const bool ending = lastFrame || quit_ || *interrupted || glfwWindowShouldClose(window_.handle());
        if (ending && !WriteWindowShot(&error)) return Fail(tools::kExitOutput, error);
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
    // A signal ends the show as Esc does, the take finished, and says so as zyli-render does.
    const int status = Finish();
    return status == tools::kExitOk && *interrupted ? tools::kExitInterrupted : status;
}

// The whole window as its last frame showed it, once, however the run ends.
bool LiveApp::WriteWindowShot(std::string* error) {
    if (options_.windowShot.empty() || windowShotWritten_) return true;
    windowShotWritten_ = true;
    return window_.SaveShot(options_.windowShot, error);
}

int LiveApp::Finish() {
    // A signal that came after the last frame's look: that frame drawn again for the shot.
    if (!options_.windowShot.empty() && !windowShotWritten_ && playback_.file().width > 0) {
        window_.BeginFrame(playback_.shown());
        panel_.Draw(playback_.width(), playback_.height(), recording_.active());
        window_.EndFrame();
        std::string error;
        if (!WriteWindowShot(&error)) return Fail(tools::kExitOutput, error);
    }
    if (options_.frames > 0) {
        // A scripted run says what its graph shows, once every report is in.
        passTimes_.Settle();
        panel_.CollectPassTimes(passTimes_);
        panel_.DescribePassTimes();
    }
    int status = tools::kExitOk;
    std::string error;
    if (!options_.screenshot.empty() &&
        !tools::WritePicture(options_.screenshot, tools::PictureFormatOf(options_.screenshot), playback_.file(), &error))
        status = Fail(tools::kExitOutput, error);
    // A recording is finished, never left half written, however the run ends.
    if (recording_.active()) ToggleRecording();
    HostContextScope inHost(window_.handle(), plugin_.context());
    plugin_.Close();
    return status;
}

}  // namespace zl
