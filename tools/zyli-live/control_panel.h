// The control panel (Dear ImGui): frame and pass times, the switches, one
// control per parameter the plug-in reports, presets, the status line and
// the plug-in's GL problems. Asked for, it prints what it holds once.
#pragma once

#include "tools/zyli-live/live_plugin.h"
#include "tools/zyli-live/pass_times.h"
#include "tools/zyli-live/status_line.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace zl {

// What the keys and the panel's switches change about the show.
struct ShowState {
    bool paused = false;
    bool sideBySide = false;
    bool bypass = false;
    bool panelShown = true;
};

class ControlPanel {
public:
    ControlPanel(LivePlugin& plugin, ShowState& show, StatusLine& status)
        : plugin_(plugin), show_(show), status_(status) {}

    void AddFrameTime(double seconds);
    void CollectPassTimes(StderrPassTimes& passTimes);
    void Draw(int width, int height, bool recording);

    // For scripts: each control once, and what the pass graph showed last.
    void Describe() const;
    void DescribePassTimes() const;

    // A save never writes over `inputs` (the show's input, the script);
    // over any other file that this run has not written it asks first: the
    // same save again replaces it.
    void KeepFromPresets(std::vector<std::string> inputs) { inputs_ = std::move(inputs); }
    bool SavePreset(const std::string& path);
    // A script's press of a button ("save", "load", "reset-all") or a click
    // into the preset field ("preset-field"), as a person would make it.
    void Press(const std::string& button);
    bool LoadPreset(const std::string& path);

private:
    void DrawControl(const tools::ParameterInfo& parameter);

    LivePlugin& plugin_;
    ShowState& show_;
    StatusLine& status_;
    std::vector<float> frameMs_ = std::vector<float>(120, 0.0f);
    PassReport passes_;  // the latest report
    int passReports_ = 0;
    char presetPath_[256] = "look.preset";
    ImVec2 placedFor_{0, 0};
    bool focusPresetField_ = false;  // the window size the panel was last placed for
    std::vector<std::string> inputs_;
    std::vector<std::string> savedPresets_;  // written by this run: saved again without asking
    std::string askedToReplace_;             // the existing file the last save asked about
};

}  // namespace zl
