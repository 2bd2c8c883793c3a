// One run of zyli-render after its command line is parsed: --list, or a render
// from the input through the plug-in into the output, frame by frame as a host
// drives it.
#pragma once

#include "tools/zyli-render/options.h"

#include <csignal>
#include <string>
#include <vector>

namespace zr {

struct RunReport {
    int exitCode = 0;
    std::string error;                  // one message for a failed run
    std::vector<std::string> warnings;  // things a person should know even when it worked
    std::string summary;                // what a finished render made, in one line
};

RunReport RunList(const Options& options);

// `interrupted` turns non-zero on SIGINT, SIGTERM or SIGHUP: the render stops after
// the current frame and leaves no output behind.
RunReport RunRender(const Options& options, const volatile std::sig_atomic_t* interrupted);

}  // namespace zr
