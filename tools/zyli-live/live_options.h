// The command line of zyli-live, and the script a run can follow instead of
// a person: at a given frame, move a parameter, press a key or save a preset.
#pragma once

#include "tools/core/play_settings.h"

#include <string>
#include <vector>

namespace zl {

struct LiveOptions {
    tools::PlaySettings play;  // input, plug-in, size, rate, --set, --preset, background
    int frames = 0;           // > 0: render this many frames on the fixed clock, then quit
    std::string screenshot;   // written from the last frame when the run ends
    std::string windowShot;   // the whole window, panel included, when the run ends
    std::string script;
    std::string record;       // where R records to; empty: a name with the date
    int monitor = 0;          // F puts the window full screen here
    double maxFps = 0;        // > 0: frames are drawn at most this often
    uint64_t maxMemory = 0;   // bytes; 0: what the machine has available
    bool help = false;
    bool version = false;
    bool printPanel = false;  // the panel's controls on standard output, once
};

bool ParseLiveOptions(int argc, const char* const* argv, LiveOptions* options, std::string* error);
std::string LiveHelpText();

// One script line: "FRAME set NAME=VALUE", "FRAME key space|f|s|r|esc|tab|h",
// "FRAME switch side-by-side|bypass", "FRAME press save|load|reset-all|preset-field",
// "FRAME save-preset FILE"; '#' starts a comment.
struct ScriptStep {
    int frame = 0;
    std::string action;  // "set", "key", "switch", "press", "save-preset"
    std::string argument;
};

// The keys a script presses, as the window's keys are named; the panel's
// switches it ticks and the buttons it presses.
extern const std::vector<std::string> kScriptKeys;
extern const std::vector<std::string> kScriptSwitches;
extern const std::vector<std::string> kScriptButtons;

bool ReadScript(const std::string& path, std::vector<ScriptStep>* steps, std::string* error);

}  // namespace zl
