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

// A whole text that is one finite number, or false.
bool ParseDouble(const std::string& text, double* value);

struct PlaySettings {
    std::string input;                  // empty: the bundled sample
    std::string plugin;                 // empty: the one built beside the tool
    std::vector<std::string> settings;  // "Name=Value", in command-line order
    std::string preset;                 // a file of more "Name=Value" lines; empty: none
    int width = 0, height = 0;          // 0: the input's own size
    bool fpsGiven = false;
    FrameRate fps;
    double start = 0;                   // time of the first frame
    float bpm = 120.0f;
    bool hasBackground = false;
    uint8_t background[3] = {0, 0, 0};
};

}  // namespace tools
