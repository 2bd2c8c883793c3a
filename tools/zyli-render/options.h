// The command line of zyli-render: what a run was asked to do, parsed from
// argv, and the --help text. One table drives both, so the help cannot miss
// an option the parser accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zr {

// Frames per second as a fraction, so 30000/1001 reaches ffmpeg exactly.
struct FrameRate {
    int64_t num = 30;
    int64_t den = 1;
    double value() const { return double(num) / double(den); }
    std::string text() const { return std::to_string(num) + "/" + std::to_string(den); }
};

// "25", "29.97" or "30000/1001"; false for anything not positive and finite.
// The NTSC rates written as decimals (23.976, 29.97, 59.94) mean N*1000/1001.
bool ParseFrameRate(const std::string& text, FrameRate* rate);

// A whole text that is one finite number, or false.
bool ParseDouble(const std::string& text, double* value);

// How an input of another shape is laid into --size.
enum class Fit { kLetterbox, kCrop, kStretch };

struct Options {
    std::string input;                  // empty: the bundled sample
    std::string input2;                 // a mixer's second input; empty: none given
    bool input2FromI = false;           // given as a second -i (a usage error unless a mixer)
    std::string output;
    std::string plugin;                 // empty: the one built beside the tool
    std::vector<std::string> settings;  // "Name=Value", in command-line order
    std::string preset;                 // a file of more "Name=Value" lines; empty: none
    int width = 0, height = 0;          // 0: the input's own size
    Fit fit = Fit::kLetterbox;
    bool fpsGiven = false;
    FrameRate fps;
    int frames = 0;                     // 0: not given
    double duration = 0;                // 0: not given
    double start = 0;
    float bpm = 120.0f;
    bool sideBySide = false;
    bool hasBackground = false;
    uint8_t background[3] = {0, 0, 0};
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
