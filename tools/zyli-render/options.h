// The command line of zyli-render: what a run was asked to do, parsed from
// argv, and the --help text. One table drives both, so the help cannot miss
// an option the parser accepts.
#pragma once

#include "tools/core/play_settings.h"
#include "tools/media/pixels.h"

#include <string>

namespace zr {

// What zyli-live is told too, and what only a render is.
// The most frames a run renders, by --frames or --duration at its rate.
constexpr int kMaxFrames = 1000000000;

struct Options : tools::PlaySettings {
    std::string input2;                 // a mixer's second input; empty: none given
    bool input2FromI = false;           // given as a second -i (a usage error unless a mixer)
    std::string output;
    tools::Fit fit = tools::Fit::kLetterbox;
    int frames = 0;                     // 0: not given
    double duration = 0;                // 0: not given
    bool sideBySide = false;
    uint64_t maxMemory = 0;             // bytes; 0: what the machine has available
    bool wallClock = false;
    bool strict = false;
    bool quiet = false;
    bool overwrite = false;
    bool list = false;
    bool help = false;
    bool version = false;
};

// False with a message naming the option when argv is not understood.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

std::string HelpText();

}  // namespace zr
