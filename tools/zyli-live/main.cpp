// zyli-live: plays an FFGL 2.x effect in a window with a control panel built
// from the plug-in's own parameters. The plug-in runs in the same headless
// host as zyli-render (its own context, the contract checked after every
// call); the window only shows the frames, so what it shows is what
// zyli-render writes for the same input, parameters and times.
#include "host/plugin_log.h"
#include "tools/core/exit_codes.h"
#include "tools/zyli-live/live_app.h"
#include "tools/zyli-live/live_options.h"
#include "tools/zyli-live/live_window.h"
#include "tools/zyli-live/pass_times.h"
#include "tools/zyli-live/status_line.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnSignal(int) { gInterrupted = 1; }

// Every plug-in line goes to standard error; pass times in them feed the
// graph unless standard error is read for them already.
void OnPluginLine(const std::string& line, void* tap) {
    std::fprintf(stderr, "zyli-live: plug-in: %s\n", line.c_str());
    auto* passes = static_cast<zl::StderrPassTimes*>(tap);
    if (!passes->started()) passes->Add(line);
}

}  // namespace

int main(int argc, char** argv) {
    zl::LiveOptions options;
    std::string error;
    if (!zl::ParseLiveOptions(argc, argv, &options, &error)) return zl::Fail(tools::kExitUsage, error + " (see --help)");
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
    std::signal(SIGHUP, OnSignal);  // the terminal closed: the recording is finished as on Ctrl-C
    // An encoder that dies (a full disk) must show up as a failed write, not end the show.
    std::signal(SIGPIPE, SIG_IGN);

    // The plug-in prints its pass times on standard error when FX_PASS_TIMES
    // is set; other plug-ins may send them through the log callback.
    zl::StderrPassTimes passTimes;
    if (std::getenv("FX_PASS_TIMES")) passTimes.Start();
    host::SetPluginLogSink(OnPluginLine, &passTimes);

    std::unique_ptr<zl::LiveWindow> window = zl::LiveWindow::Open(options.frames == 0, &error);
    if (!window) return zl::Fail(tools::kExitNoGL, error);
    zl::LiveApp app(options, *window, passTimes);
    return app.Run(&gInterrupted);
}
