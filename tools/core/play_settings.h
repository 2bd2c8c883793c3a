// What both tools are told to play: the plug-in, the input, the look and the
// clock's rate, as their command lines give them, and the number forms those
// take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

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

// A pixel limit given in megapixels, 0.001 to 1e12 (past any memory at 4
// bytes a pixel, still inside 64 bits), as a pixel count; false otherwise.
bool ParseMegapixels(const std::string& text, uint64_t* pixels);

// A whole text that is one finite number, or false.
bool ParseDouble(const std::string& text, double* value);

// The longest time the tools count, about 31 years: frame times stay exact to
// far below a frame in a double, and ffmpeg's microsecond clock holds them.
constexpr double kMaxSeconds = 1e9;
// The frame rates the tools time and encode.
constexpr double kMinFps = 0.001;
constexpr double kMaxFps = 1000;
// Pictures and a clip's frames above this many pixels are refused before any
// is decoded (RGBA8: 512 MB), so a small file claiming a huge size cannot take
// all memory; --max-megapixels raises it.
constexpr double kDefaultMaxMegapixels = 128;

// `seconds` at `rate` as a whole number of frames, rounded: 0 for nothing or
// NaN, and never more than an int holds.
int FramesIn(double seconds, const FrameRate& rate);

struct PlaySettings {
    std::string input;                  // empty: the bundled sample
    std::string plugin;                 // empty: the one built beside the tool
    std::vector<std::string> settings;  // "Name=Value", in command-line order
    std::string preset;                 // a file of more "Name=Value" lines; empty: none
    int width = 0, height = 0;          // 0: the input's own size
    bool fpsGiven = false;
    FrameRate fps;
    double start = 0;                   // time of the first frame
    uint64_t maxPixels = uint64_t(kDefaultMaxMegapixels * 1e6);  // per picture or clip frame
    float bpm = 120.0f;
    bool hasBackground = false;
    uint8_t background[3] = {0, 0, 0};
};

}  // namespace tools
