// The control panel (Dear ImGui): frame and pass times, the switches, one
// control per parameter the plug-in reports, presets, the status line and
// the plug-in's GL problems. Asked for, it prints what it holds once.
#pragma once

#include "tools/zyli-live/live_plugin.h"
#include "tools/zyli-live/pass_times.h"
#include "tools/zyli-live/status_line.h"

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

    bool SavePreset(const std::string& path);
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
};

}  // namespace zl
