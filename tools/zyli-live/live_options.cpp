/*
 * Turns the argument list into LiveOptions and a script file into a list of ScriptSteps, and holds
 * the help text. Both parsers stop at the first mistake, return false and leave a message in
 * *error; what they had already stored by then stays in the output. They check form only: whether
 * a parameter exists or a value is in its range is decided later against the plug-in's own table.
 * The three word lists at the top are the vocabulary ReadScript accepts.
 */
#include "tools/zyli-live/live_options.h"

#include "tools/core/memory_budget.h"
#include "tools/core/text_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace zl {

// The extern declarations in the header give these const vectors external linkage; without that
// include each would be private to this file. ReadScript refuses a key, switch or button that is
// not listed, so a new one has to be added here as well as in the help text.
const std::vector<std::string> kScriptKeys = {"space", "f", "s", "r", "esc", "tab", "h"};
const std::vector<std::string> kScriptSwitches = {"side-by-side", "bypass"};
const std::vector<std::string> kScriptButtons = {"save", "load", "reset-all", "preset-field"};

namespace {

// Takes a whole number from 0 up and writes *value only on success. The eof test demands that the
// number uses up the text: "12" passes, while "12x" and "12 " stop short of the end and fail.
// Empty text and a number too large for int fail in the extraction itself.
bool ParseCount(const std::string& text, int* value) {
    std::istringstream in(text);
    int v = 0;
    if (!(in >> v) || !in.eof() || v < 0) return false;
    *value = v;
    return true;
}

// Splits at the first 'x', so "1920x1080" gives 1920 and 1080, while "1920x" leaves an empty
// height and "10x20x30" a height of "20x30", which ParseCount both refuses. Zero gets through
// ParseCount and is therefore ruled out here.
bool ParseSize(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    return x != std::string::npos && ParseCount(text.substr(0, x), width) &&
           ParseCount(text.substr(x + 1), height) && *width > 0 && *height > 0;
}

bool ParseColour(const std::string& text, uint8_t rgb[3]) {
    // Both tests must come before the conversion: std::stoi throws on text with no digits and
    // quietly stops at the first character that is not hexadecimal.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    // Two digits for each channel, red first: "ff8000" is cut into "ff", "80" and "00" and gives
    // 255, 128, 0.
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(std::stoi(text.substr(size_t(c) * 2, 2), nullptr, 16));
    return true;
}

}  // namespace

// The script words, value ranges and exit statuses are written out by hand here, so a change to
// the word lists or the parser's limits needs the same change in this text.
std::string LiveHelpText() {
    return "usage: zyli-live [options]\n"
           "Plays an FFGL 2.x effect live in a window, with a control panel built from\n"
           "the plug-in's own parameters.\n\n"
           "  -i, --input PATH      picture (PNG or JPEG), sequence, video file (looped)\n"
           "                        or camera (/dev/video0), not a pipe; default: the\n"
           "                        bundled sample\n"
           "  --plugin PATH         FFGL library (default: Zyli_LEDFrame.so beside\n"
           "                        zyli-live)\n"
           "  --size WxH            output size (default: the input's)\n"
           "  --fps RATE            frame rate of the clock, 0.001 to 1000 (default: a\n"
           "                        clip's own rate, else 30)\n"
           "  --max-megapixels MP   refuse a larger picture or video frame before\n"
           "                        decoding it (default 128)\n"
           "  --max-memory GB       refuse a --size that needs more memory than this,\n"
           "                        side by side and recording included (default:\n"
           "                        what the machine has available)\n"
           "  --set NAME=VALUE      set a parameter, as zyli-render takes it\n"
           "  --preset FILE         load a preset (as zyli-render --preset reads it)\n"
           "  --background RRGGBB   lay stills and recordings over this colour\n"
           "  --record FILE         where R records to: .mp4, .mov or .mkv (default:\n"
           "                        zyli-live-TIME.mp4)\n"
           "  --monitor N           monitor F goes full screen on (default 0)\n"
           "  --max-fps RATE        draw at most RATE frames a second (spares a shared\n"
           "                        machine; the clock still follows the wall)\n"
           "  --frames N            render N frames on a fixed clock, then quit\n"
           "  --script FILE         follow FILE: \"FRAME set NAME=VALUE\",\n"
           "                        \"FRAME key space|f|s|r|esc|tab|h\",\n"
           "                        \"FRAME switch side-by-side|bypass\" (the panel's\n"
           "                        check boxes), \"FRAME press save|load|reset-all|\n"
           "                        preset-field\" (its buttons; the field takes the\n"
           "                        keys), \"FRAME save-preset FILE\"\n"
           "  --print-panel         print the panel's controls once on standard output\n"
           "                        (kind, name, range or labels), for scripts\n"
           "  --screenshot FILE     write the last frame's output when the run ends\n"
           "  --window-shot FILE    write the whole window, panel included (PNG), as\n"
           "                        the run ends, however it ends\n"
           "  --version             print the version and exit\n"
           "  -h, --help            this help\n\n"
           "Keys: space pauses, F full screen (the panel starts hidden there), S writes\n"
           "a still (zyli-live-still-TIME-N.png in the current folder), R starts and\n"
           "stops a recording (--record, else zyli-live-TIME.mp4 there; a name in use\n"
           "is numbered, NAME-2.mp4 ..., so every take is kept), Tab or H hides and\n"
           "shows the panel, Esc quits; Ctrl-C, SIGTERM and SIGHUP quit too, finishing\n"
           "the recording. Keys typed into a panel field go to it.\n\n"
           "Presets: the panel's preset field names a file; save writes every control\n"
           "to it as NAME=VALUE lines (never over the input or the script; over another\n"
           "file only when saved twice), load reads one back. zyli-render --preset FILE\n"
           "renders the same look.\n\n"
           "With FX_PASS_TIMES=1 in the environment the panel graphs the plug-in's pass times.\n\n"
           "Exit status (as zyli-render's):\n"
           "  0  done (--frames ran out, Esc, or the window closed)\n"
           "  2  bad command line, unknown parameter or value outside its range, bad script\n"
           "  3  input missing, unreadable or not decodable\n"
           "  4  the library is not an FFGL 2.x plug-in, or one of its calls failed\n"
           "  5  no display, or no OpenGL 4.1 context on it\n"
           "  6  a --screenshot or --window-shot cannot be written\n"
           "  130 interrupted (Ctrl-C, SIGTERM, or the terminal closed); a recording is\n"
           "     finished and kept all the same\n";
}

// Options that take no value are dealt with first and skip the rest of the loop; the others use up
// the following argument too. A repeated option overwrites its earlier value, except --set, which
// adds to a list. Neither --help nor --version ends the loop, so a mistake after them still makes
// the parse fail.
bool ParseLiveOptions(int argc, const char* const* argv, LiveOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options->help = true;
            continue;
        }
        if (arg == "--version") {
            options->version = true;
            continue;
        }
        if (arg == "--print-panel") {
            options->printPanel = true;
            continue;
        }
        // The name has not been compared with the value-taking options yet, so a misspelt option
        // in last place and a known one lacking its value end up here alike, hence the double
        // wording.
        if (i + 1 >= argc) {
            *error = "unknown option or missing value: " + arg;
            return false;
        }
        // The next argument is taken whatever it looks like: in "--record --frames" the
        // recording's name is "--frames".
        const std::string value = argv[++i];
        // Returns false each time, so a branch can set the message and leave the parser in one
        // statement.
        auto bad = [&](const char* expected) {
            *error = arg + " takes " + expected + ", not '" + value + "'";
            return false;
        };
        tools::PlaySettings& r = options->play;
        if (arg == "-i" || arg == "--input") r.input = value;
        else if (arg == "--plugin") r.plugin = value;
        else if (arg == "--size") {
            if (!ParseSize(value, &r.width, &r.height)) return bad("WxH");
        } else if (arg == "--fps") {
            if (!tools::ParseFrameRate(value, &r.fps) || r.fps.value() < tools::kMinFps || r.fps.value() > tools::kMaxFps)
                return bad("a rate from 0.001 to 1000, such as 30 or 30000/1001");
            // Playback::Open starts from its own default rate unless this is set.
            r.fpsGiven = true;
        } else if (arg == "--max-megapixels") {
            if (!tools::ParseMegapixels(value, &r.maxPixels)) return bad("megapixels from 0.001 to 1e12");
        } else if (arg == "--max-memory") {
            if (!tools::ParseGigabytes(value, &options->maxMemory)) return bad("gigabytes from 0.01 to 1e6, like 4 or 0.5");
        } else if (arg == "--set") {
            // Only the form is checked, since the plug-in is not loaded yet; LivePlugin::Apply
            // resolves the name and value against its table.
            if (value.find('=') == std::string::npos) return bad("NAME=VALUE");
            r.settings.push_back(value);
        } else if (arg == "--preset") r.preset = value;
        else if (arg == "--background") {
            if (!ParseColour(value, r.background)) return bad("RRGGBB");
            // A flag of its own is needed because every colour, 000000 included, is a valid choice
            // and none can stand for "not given".
            r.hasBackground = true;
        } else if (arg == "--record") options->record = value;
        else if (arg == "--monitor") {
            if (!ParseCount(value, &options->monitor)) return bad("a monitor number");
        } else if (arg == "--max-fps") {
            // Parsed as a rate so that fractions work, then kept as a plain number; *options is
            // touched only when the text parses.
            tools::FrameRate cap;
            if (!tools::ParseFrameRate(value, &cap)) return bad("a rate such as 10 or 12.5");
            options->maxFps = cap.value();
        } else if (arg == "--frames") {
            // Zero is refused because in LiveOptions it means that no frame count was given.
            if (!ParseCount(value, &options->frames) || options->frames < 1) return bad("a frame count");
        } else if (arg == "--script") options->script = value;
        else if (arg == "--screenshot") options->screenshot = value;
        else if (arg == "--window-shot") options->windowShot = value;
        else {
            *error = "unknown option: " + arg;
            return false;
        }
    }
    return true;
}

// Appends one step for each line that has one, in the file's order; frames are not sorted or
// compared with each other. *steps is not emptied first, and after a failure it still holds the
// steps of the lines before the bad one.
bool ReadScript(const std::string& path, std::vector<ScriptStep>* steps, std::string* error) {
    std::string content;
    if (!tools::ReadTextFile(path, "script", &content, error)) return false;
    std::istringstream in(content);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and comment lines are skipped, so messages give the line's number
        // in the file.
        ++number;
        // With no '#' find returns npos and substr keeps the whole line. A '#' cuts the line
        // wherever it stands, inside an argument too.
        std::istringstream words(line.substr(0, line.find('#')));
        ScriptStep step;
        if (!(words >> step.frame)) {
            // A failed read means either nothing but white space, which is skipped, or a word
            // where the number belongs, which is an error. The '\r' lets empty lines of a file
            // with Windows line ends count as blank.
            if (words.eof() && words.str().find_first_not_of(" \t\r") == std::string::npos) continue;
            *error = path + " line " + std::to_string(number) + ": starts with no frame number";
            return false;
        }
        // A missing word leaves its string empty, which the test below catches. The argument is a
        // single word, ended by white space, so a trailing '\r' does not become part of it.
        words >> step.action >> step.argument;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        if ((step.action != "set" && step.action != "key" && step.action != "save-preset" &&
             step.action != "switch" && step.action != "press") ||
            step.argument.empty()) {
            *error = where + "expected set, key, switch, press or save-preset with an argument";
            return false;
        }
        // For set and save-preset this falls through to the button list, but the test below then
        // does not look at it: their arguments are free text.
        const std::vector<std::string>& known = step.action == "key"      ? kScriptKeys
                                                : step.action == "switch" ? kScriptSwitches
                                                                          : kScriptButtons;
        // Looking the word up now reports a typo while the script is read, with its line, instead
        // of when the show reaches that frame.
        if ((step.action == "key" || step.action == "switch" || step.action == "press") &&
            std::find(known.begin(), known.end(), step.argument) == known.end()) {
            *error = where + "no " + step.action + " '" + step.argument + "'";
            return false;
        }
        steps->push_back(step);
    }
    return true;
}

}  // namespace zl
