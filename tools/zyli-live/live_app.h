// zyli-live's show: the effect's frames in the window, the panel over them,
// keys and a script acting on both, until Esc, the window closes, a signal,
// or a scripted run's last frame.
#pragma once

#include "tools/zyli-live/control_panel.h"
#include "tools/zyli-live/full_screen.h"
#include "tools/zyli-live/live_options.h"
#include "tools/zyli-live/live_plugin.h"
#include "tools/zyli-live/live_window.h"
#include "tools/zyli-live/pass_times.h"
#include "tools/zyli-live/playback.h"
#include "tools/zyli-live/recording.h"
#include "tools/zyli-live/status_line.h"

#include <csignal>
#include <string>
#include <vector>

namespace zl {

class LiveApp {
public:
    LiveApp(LiveOptions options, LiveWindow& window, StderrPassTimes& passTimes)
        : options_(std::move(options)), window_(window), passTimes_(passTimes) {}

    // The exit status; `interrupted` turns non-zero on SIGINT or SIGTERM.
    int Run(const volatile std::sig_atomic_t* interrupted);

private:
    int Setup(std::string* error);
    bool RenderOne(std::string* error);
    bool FollowScript(const std::vector<ScriptStep>& script, std::string* error);
    void ReportScriptedValues(const std::vector<ScriptStep>& script);
    void HandleKey(const std::string& key);
    void WriteStill();
    void ToggleRecording();
    bool WriteWindowShot(std::string* error);
    int Finish();

    LiveOptions options_;
    LiveWindow& window_;
    StderrPassTimes& passTimes_;
    StatusLine status_;
    LivePlugin plugin_;
    ShowState show_;
    ControlPanel panel_{plugin_, show_, status_};
    FullScreen fullScreen_;
    Recording recording_;
    Playback playback_;
    int frame_ = 0, stills_ = 0;
    double clock_ = 0;
    bool quit_ = false;
    bool windowShotWritten_ = false;
};

}  // namespace zl
