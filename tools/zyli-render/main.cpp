// zyli-render: a headless FFGL host on the command line. Parses the command
// line, runs the job and turns its report into messages and an exit status.
#include "host/plugin_log.h"
#include "tools/core/exit_codes.h"
#include "tools/zyli-render/options.h"
#include "tools/zyli-render/render_job.h"

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

void PrintPluginLine(const std::string& line, void*) { std::fprintf(stderr, "zyli-render: plug-in: %s\n", line.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    zr::Options options;
    std::string error;
    if (!zr::ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "zyli-render: error: %s\n", error.c_str());
        return tools::kExitUsage;
    }
    if (options.help) {
        std::fputs(zr::HelpText().c_str(), stdout);
        return tools::kExitOk;
    }
    if (options.version) {
        std::puts("zyli-render " ZYLI_RENDER_VERSION);
        return tools::kExitOk;
    }

    // A dead encoder must show up as a failed write, not kill us mid-file.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = OnInterrupt;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);  // the terminal closed: clean up as for Ctrl-C

    // Quiet runs keep the plug-in's lines and show them only when the run fails.
    if (!options.quiet) host::SetPluginLogSink(PrintPluginLine, nullptr);
    const zr::RunReport report = options.list ? zr::RunList(options) : zr::RunRender(options, &gInterrupted);
    if (options.quiet && report.exitCode != tools::kExitOk)
        for (const std::string& line : host::TakePluginLog()) PrintPluginLine(line, nullptr);
    if (!options.quiet)
        for (const std::string& line : report.warnings) std::fprintf(stderr, "zyli-render: warning: %s\n", line.c_str());
    if (!options.quiet && !report.summary.empty()) std::fprintf(stderr, "zyli-render: %s\n", report.summary.c_str());
    if (report.exitCode != tools::kExitOk) std::fprintf(stderr, "zyli-render: error: %s\n", report.error.c_str());
    return report.exitCode;
}
