/*
 * Turns the command line into an Options struct and builds the help text, both from one table of
 * options. ParseOptions finds the table row for each argument, fetches its value and hands both to
 * Apply, which checks and stores it. Rules that involve several options are checked after the last
 * argument, when the order they came in no longer matters. The first fault ends the parsing with
 * false and a message. Paths are stored as given, and what depends on the plug-in or the GL driver
 * is left for later.
 */
#include "tools/zyli-render/options.h"

#include "tools/core/memory_budget.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zr {
namespace {

// Ties a row of kOptions to its case in Apply. A new option needs all three: that switch has no
// default, so an id without a case would be accepted and do nothing.
enum class OptionId {
    kInput, kInput2, kOutput, kPlugin, kSet, kPreset, kList, kSize, kFit, kFps, kFrames, kDuration, kStart, kBpm,
    kMaxMegapixels, kMaxMemory, kSideBySide, kBackground, kWallClock, kStrict, kOverwrite, kQuiet, kVersion, kHelp,
};

// One row serves both parsing and help. `argument` is the placeholder printed after the name and
// also decides whether ParseOptions takes a value. `help` is broken into lines by hand, because
// HelpText indents the lines but does not wrap them.
struct OptionInfo {
    OptionId id;
    const char* longName;
    char shortName;        // 0: none
    const char* argument;  // null: a switch
    const char* help;
};

// The order here is the order in the help. ParseOptions recognises a repeated option by the
// address of its row, so each option must have a single row, reached by both its long and its
// short name.
const OptionInfo kOptions[] = {
    {OptionId::kInput, "input", 'i', "PATH", "picture (PNG or JPEG), picture sequence or video\n"
                                             "file to feed the effect (default: the bundled\n"
                                             "sample); not a pipe"},
    {OptionId::kInput2, "input2", 0, "PATH", "a mixer's second input, of the same kinds as -i\n"
                                             "(a second -i says the same)"},
    {OptionId::kOutput, "output", 'o', "PATH", "picture, picture sequence or video to write\n"
                                               "(the kind follows the name, see below)"},
    {OptionId::kPlugin, "plugin", 0, "PATH", "FFGL 2.x effect, source or mixer to load\n"
                                             "(default: Zyli_LEDFrame.so built beside\n"
                                             "zyli-render)"},
    {OptionId::kSet, "set", 0, "NAME=VALUE", "set a parameter, by name or display name; VALUE\n"
                                             "is a number in its range or one of its option\n"
                                             "labels; case does not matter; repeatable"},
    {OptionId::kPreset, "preset", 0, "FILE", "set the parameters a preset file names (one\n"
                                         "NAME=VALUE a line, as zyli-live saves them);\n"
                                         "--set given too wins"},
    {OptionId::kList, "list", 0, nullptr, "print the plug-in's parameters (kind, default,\n"
                                          "range or labels) and exit"},
    {OptionId::kSize, "size", 0, "WxH", "output size in pixels (default: the input's\n"
                                        "size as displayed; the sample: 640x360); at\n"
                                        "most what the GL driver can render"},
    {OptionId::kFit, "fit", 0, "MODE", "how an input of another shape fills --size:\n"
                                       "letterbox (default: all of it, transparent\n"
                                       "bars), crop (fills it, edges cut off) or\n"
                                       "stretch (fills it, shape changed)"},
    {OptionId::kFps, "fps", 0, "RATE", "frames per second from 0.001 to 1000: 25, 29.97\n"
                                       "or 30000/1001 (default: a video's own rate,\n"
                                       "else 30); a video input is resampled to it"},
    {OptionId::kFrames, "frames", 0, "N", "number of frames to render"},
    {OptionId::kDuration, "duration", 0, "SECONDS", "length to render instead of --frames, at most\n"
                                                    "1e9 s"},
    {OptionId::kStart, "start", 0, "SECONDS", "time of the first frame, in the input and on\n"
                                              "the effect's clock, 0 to 1e9 (default 0)"},
    {OptionId::kBpm, "bpm", 0, "BPM", "tempo sent with every frame as beat info, four\n"
                                      "beats to the bar (default 120)"},
    {OptionId::kMaxMegapixels, "max-megapixels", 0, "MP", "refuse a picture or video frame larger than\n"
                                                          "this (default 128, which decodes to 512 MB)\n"
                                                          "before decoding it"},
    {OptionId::kMaxMemory, "max-memory", 0, "GB", "refuse a render that needs more memory than\n"
                                                  "this, told before it starts (default: what\n"
                                                  "the machine has available)"},
    {OptionId::kSideBySide, "side-by-side", 0, nullptr, "write the input (left) and the output (right)\n"
                                                        "next to each other: the file is twice the\n"
                                                        "--size width"},
    {OptionId::kBackground, "background", 0, "RRGGBB", "lay the output over this colour, e.g. 101018\n"
                                                       "(default: keep alpha; outputs without alpha\n"
                                                       "use black)"},
    {OptionId::kWallClock, "wall-clock", 0, nullptr, "let the effect run on its own clock instead of\n"
                                                     "the time sent (runs then differ)"},
    {OptionId::kStrict, "strict", 0, nullptr, "fail (exit 4) when the plug-in raises GL errors\n"
                                              "or leaves the host's GL state changed; without\n"
                                              "it these are warnings"},
    {OptionId::kOverwrite, "overwrite", 0, nullptr, "replace an existing numbered sequence: its\n"
                                                    "pictures past this run's last are removed\n"
                                                    "(without it the run refuses and names them)"},
    {OptionId::kQuiet, "quiet", 'q', nullptr, "no progress bar, summary or warnings"},
    {OptionId::kVersion, "version", 0, nullptr, "print the version and exit"},
    {OptionId::kHelp, "help", 'h', nullptr, "print this help and exit"},
};

// Reads a whole number from 0 to 1000000000 and leaves *value alone when it fails. A sign is
// refused up front because strtol would take it. Zero passes, so callers that need at least 1
// check that themselves.
bool ParseInt(const std::string& text, int* value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Anything left after the digits, as in "12a", makes the text invalid. The upper bound also
    // makes the narrowing to int below lossless.
    if (errno != 0 || *end != '\0' || v > 1000000000L) return false;
    *value = int(v);
    return true;
}

// Splits at the first x of either case: "640x360" gives 640 and 360, while "640x360x2" fails
// because "360x2" is no number. The width may already be written when the height fails, so both
// values count only when this returns true.
bool ParseSize(const std::string& text, int* width, int* height) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height);
}

// Takes exactly six hex digits, with or without one leading '#'. The text is passed by value so
// that the '#' can be cut off without touching the caller's string, which the error message still
// quotes.
bool ParseColour(std::string text, uint8_t rgb[3]) {
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6) return false;
    // The length check alone is not enough: "0x1018" also has six characters and strtoul would
    // read it as a number. The cast is needed because isxdigit is undefined for negative char
    // values.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
    // Each cast keeps the low eight bits of the shifted value: 101018 gives 0x10, then 0x1010 cut
    // to 0x10, then 0x18, so red 16, green 16, blue 24.
    rgb[0] = uint8_t(v >> 16);
    rgb[1] = uint8_t(v >> 8);
    rgb[2] = uint8_t(v);
    return true;
}

// Far above any GL driver's limit, which is checked once a context exists;
// this only keeps the numbers sane until then.
const int kMaxSide = 65536;

// Matches the whole name and its case, so abbreviations such as "--dur" are not found. Null means
// unknown, which ParseOptions reports with the argument as typed.
const OptionInfo* FindLong(const std::string& name) {
    for (const OptionInfo& o : kOptions)
        if (name == o.longName) return &o;
    return nullptr;
}

const OptionInfo* FindShort(char name) {
    // Rows without a short name hold 0 and are passed over.
    for (const OptionInfo& o : kOptions)
        if (o.shortName && name == o.shortName) return &o;
    return nullptr;
}

// Stores one option's value; false with a message when it is not valid.
bool Apply(const OptionInfo& info, const std::string& value, Options* options, std::string* error) {
    // Messages name the long form even when the short one was typed.
    const std::string label = std::string("--") + info.longName;
    // Returns false so that a case can write the message and leave Apply in one statement.
    auto bad = [&](const std::string& expected) {
        *error = label + " expects " + expected + ", got '" + value + "'";
        return false;
    };
    double number = 0;
    switch (info.id) {
        case OptionId::kInput:
            // A second -i is a mixer's second input; whether the plug-in is
            // one is known only once it is loaded.
            if (options->input.empty()) {
                // An empty input means none was given yet, so the first -i lands here even when
                // --input2 came before it.
                options->input = value;
                break;
            }
            if (!options->input2.empty()) {
                *error = "-i given more than twice (only a mixer takes two inputs)";
                return false;
            }
            options->input2 = value;
            // Both spellings fill the same field; this flag keeps the record of which one was
            // used.
            options->input2FromI = true;
            break;
        case OptionId::kInput2:
            // A repeated --input2 is already stopped in ParseOptions. This catches the mixed form,
            // -i A -i B --input2 C, where the second -i has filled the field.
            if (!options->input2.empty()) {
                *error = "the second input is given twice (--input2 and a second -i say the same)";
                return false;
            }
            options->input2 = value;
            break;
        case OptionId::kOutput: options->output = value; break;
        case OptionId::kPlugin: options->plugin = value; break;
        case OptionId::kSet:
            // Only the '=' can be checked here, since the names and ranges belong to a plug-in
            // that is not loaded yet. The pairs are kept in the order given.
            if (value.find('=') == std::string::npos) return bad("NAME=VALUE");
            options->settings.push_back(value);
            break;
        case OptionId::kPreset: options->preset = value; break;
        case OptionId::kList: options->list = true; break;
        case OptionId::kSize:
            // ParseInt lets 0 through, so the lower bound is tested here. ParseSize has to come
            // first: the comparisons after it are reached only once both numbers have been read.
            if (!ParseSize(value, &options->width, &options->height) || options->width < 1 || options->height < 1 ||
                options->width > kMaxSide || options->height > kMaxSide)
                return bad("WIDTHxHEIGHT between 1x1 and " + std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide));
            break;
        case OptionId::kFit:
            if (value == "letterbox") options->fit = tools::Fit::kLetterbox;
            else if (value == "crop") options->fit = tools::Fit::kCrop;
            else if (value == "stretch") options->fit = tools::Fit::kStretch;
            else return bad("letterbox, crop or stretch");
            break;
        case OptionId::kFps:
            // The rate is parsed before its range is tested, because a fraction such as 30000/1001
            // has to be judged by its value, about 29.97.
            if (!tools::ParseFrameRate(value, &options->fps) || options->fps.value() < tools::kMinFps ||
                options->fps.value() > tools::kMaxFps)
                return bad("a rate from 0.001 to 1000, like 25, 29.97 or 30000/1001");
            // Tells a rate that was asked for from the default, even when the two are equal, since
            // without --fps a video's own rate applies.
            options->fpsGiven = true;
            break;
        case OptionId::kFrames:
            // Zero is refused, so a count above 0 is enough for ParseOptions to know that --frames
            // was given when it looks for a clash with --duration.
            if (!ParseInt(value, &options->frames) || options->frames < 1) return bad("a whole number of at least 1");
            break;
        case OptionId::kDuration:
            // The value goes into a local first, so options->duration changes only after the range
            // test. Zero is refused here but allowed for --start, where it means the beginning.
            if (!tools::ParseDouble(value, &number) || number <= 0 || number > tools::kMaxSeconds)
                return bad("seconds above 0 and at most 1e9");
            options->duration = number;
            break;
        case OptionId::kStart:
            if (!tools::ParseDouble(value, &number) || number < 0 || number > tools::kMaxSeconds)
                return bad("seconds from 0 to 1e9");
            options->start = number;
            break;
        case OptionId::kBpm:
            if (!tools::ParseDouble(value, &number) || number <= 0 || number > 1000) return bad("a tempo above 0 and at most 1000");
            options->bpm = float(number);
            break;
        case OptionId::kMaxMegapixels:
            if (!tools::ParseMegapixels(value, &options->maxPixels))
                return bad("megapixels from 0.001 to 1e12, like 128 or 300");
            break;
        case OptionId::kMaxMemory:
            if (!tools::ParseGigabytes(value, &options->maxMemory)) return bad("gigabytes from 0.01 to 1e6, like 4 or 0.5");
            break;
        case OptionId::kSideBySide: options->sideBySide = true; break;
        case OptionId::kBackground:
            if (!ParseColour(value, options->background)) return bad("a colour as six hex digits, like 101018");
            // The colour alone cannot show whether one was given, because 000000 is a valid
            // choice.
            options->hasBackground = true;
            break;
        case OptionId::kWallClock: options->wallClock = true; break;
        case OptionId::kStrict: options->strict = true; break;
        case OptionId::kOverwrite: options->overwrite = true; break;
        case OptionId::kQuiet: options->quiet = true; break;
        case OptionId::kVersion: options->version = true; break;
        case OptionId::kHelp: options->help = true; break;
    }
    return true;
}

}  // namespace

// Starts from default options, so nothing survives from an earlier call. On false, *error holds
// the message and *options may be half filled, so it must not be used.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
    *options = Options();
    // Only --set adds up, and -i may name a mixer's second input (Apply
    // decides); any other option given twice would silently lose one.
    std::vector<const OptionInfo*> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const OptionInfo* info = nullptr;
        std::string value;
        bool hasValue = false;
        // A bare "--" is too short for this branch. It goes on to the short form, where '-'
        // matches no row, and is reported as an unknown option.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            // Only the first '=' separates name and value, so --set=Frame=0.2 gives the name "set"
            // and the value "Frame=0.2".
            const size_t eq = arg.find('=');
            // The name starts after the two dashes and has eq - 2 characters: in "--fps=25" the
            // '=' is at 5, which leaves the three of "fps".
            info = FindLong(arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                hasValue = true;
            }
        } else if (arg.size() == 2 && arg[0] == '-') {
            // Short options stand alone: they are not bundled, and a value must be the next
            // argument. "-oout.png" ends up as an unexpected argument.
            info = FindShort(arg[1]);
        } else {
            *error = "unexpected argument '" + arg + "' (the input goes after -i, the output after -o)";
            return false;
        }
        if (!info) {
            *error = "unknown option '" + arg + "' (zyli-render --help lists them)";
            return false;
        }
        if (info->argument && !hasValue) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value: " + info->argument;
                return false;
            }
            // The next argument is taken whatever it looks like, so "--start -1" reaches Apply and
            // is refused there for its range. Moving i on keeps the value from being read as an
            // option itself.
            value = argv[++i];
        } else if (!info->argument && hasValue) {
            *error = std::string("--") + info->longName + " takes no value";
            return false;
        }
        // Because rows are compared, "-o a.png --output b.png" is caught as well. Switches may
        // repeat, since setting the same flag twice changes nothing.
        if (info->argument && info->id != OptionId::kSet && info->id != OptionId::kInput && std::find(given.begin(), given.end(), info) != given.end()) {
            *error = std::string("--") + info->longName + " is given twice: give it once";
            return false;
        }
        given.push_back(info);
        if (!Apply(*info, value, options, error)) return false;
    }
    // These two need no output, but the loop has already run to its end: a bad argument beside
    // --help is still an error.
    if (options->help || options->version) return true;
    // Listing returns before the output and length rules below, which apply only to a render.
    if (options->list) {
        if (!options->output.empty()) {
            *error = "--list prints the parameters and writes nothing: leave out -o";
            return false;
        }
        return true;
    }
    // An empty name, as from "--output=", counts as no output too.
    if (options->output.empty()) {
        *error = "no output: name one with -o, e.g. -o out/look.png (zyli-render --help)";
        return false;
    }
    if (options->frames > 0 && options->duration > 0) {
        *error = "--frames and --duration both set the length: give one of them";
        return false;
    }
    return true;
}

// The option list comes from kOptions, so a new row appears by itself. The text around it, with
// its defaults, formats and exit codes, is typed out and must be changed by hand along with the
// code it describes.
std::string HelpText() {
    std::string text =
        "zyli-render: renders an FFGL 2.x effect without a VJ host, on a picture, a\n"
        "picture sequence, a video or a bundled sample, into a picture, a sequence or\n"
        "a video.\n"
        "\n"
        "Usage:\n"
        "  zyli-render [-i INPUT] -o OUTPUT [--set NAME=VALUE ...] [options]\n"
        "  zyli-render --plugin MIXER -i A -i B -o OUTPUT [options]\n"
        "  zyli-render --plugin SOURCE -o OUTPUT --frames N [options]\n"
        "  zyli-render --list [--plugin PATH]\n"
        "\n"
        "Options:\n";
    for (const OptionInfo& o : kOptions) {
        std::string head = "  ";
        // The four spaces take the place of "-i, ", so the long names line up whether or not a
        // short one exists.
        head += o.shortName ? std::string("-") + o.shortName + ", " : "    ";
        head += std::string("--") + o.longName;
        if (o.argument) head += std::string(" ") + o.argument;
        // Help starts at column 28. "--max-megapixels MP" makes a head of 25 characters and gets
        // three spaces; a head of 28 or more would leave no gap, so its help would start on the
        // next line.
        if (head.size() < 28) head.resize(28, ' ');
        else head += "\n" + std::string(28, ' ');
        std::string help = o.help;
        // Indents every line of the help after the first. The search goes on just past the newline
        // it has handled, and the inserted spaces contain none, so the loop ends.
        for (size_t p = help.find('\n'); p != std::string::npos; p = help.find('\n', p + 1))
            help.insert(p + 1, std::string(28, ' '));
        text += head + help + "\n";
    }
    // This text holds sequences such as %04d and %%, so it has to be printed as plain text, as
    // main does with fputs, and never used as a printf format.
    text +=
        "\n"
        "Inputs (-i):\n"
        "  photo.png, photo.jpg     a still picture, given to the effect every frame\n"
        "  shots/take_%04d.png      a numbered sequence (%d or %0Nd; .png or .jpg):\n"
        "                           every matching file in number order, one per\n"
        "                           frame at --fps\n"
        "  clip.mov, clip.mp4 ...   any video ffmpeg decodes (its first video stream;\n"
        "                           cover art is not one), time counted from its\n"
        "                           first frame\n"
        "  (no -i)                  the bundled sample: a 2 s loop of a figure dancing\n"
        "                           on a transparent background, at the output size\n"
        "  Pictures are decoded by libpng and libjpeg-turbo; a damaged one is refused,\n"
        "  and so is a picture or video frame past --max-megapixels, before decoding.\n"
        "  A video opens only its own file: a playlist (HLS, DASH) or a concat list,\n"
        "  which names other files, is refused whatever its name.\n"
        "  Alpha is kept where the input has it (VP8 and VP9 through libvpx). Pictures\n"
        "  keep the shape they are shown with: rotation and pixel aspect of a video,\n"
        "  EXIF orientation of a photo. A name that exists is that file, % or not; in\n"
        "  other names %% is a literal %. Sequences and videos hold their last picture\n"
        "  when the render runs past their end (a --start past it shows the last\n"
        "  picture); the sample loops.\n"
        "\n"
        "Sources and mixers: --plugin takes any FFGL 2.x plug-in. A source gets no\n"
        "input: -i is refused, the size is --size (default 640x360) and a video or\n"
        "sequence output needs --frames or --duration. A mixer gets two inputs: -i\n"
        "(or the sample) and a second -i or --input2; the length follows the first.\n"
        "\n"
        "Plug-in log: lines the plug-in hands the host's log callback are printed on\n"
        "standard error as \"zyli-render: plug-in: ...\" (with --quiet only when the\n"
        "run fails).\n"
        "\n"
        "Outputs (-o), by the name:\n"
        "  look.png, look.jpg       one picture: the last frame rendered\n"
        "  f_%04d.png, f_%04d.jpg   one picture per frame, numbered from 1\n"
        "  clip.mp4                 H.264 (libx264, yuv420p, crf 18, BT.709), no alpha;\n"
        "                           odd sizes are padded to even\n"
        "  clip.mov                 QuickTime Animation (qtrle, argb): lossless, alpha\n"
        "  clip.mkv                 FFV1 (bgra) in Matroska: lossless, alpha\n"
        "  Files are written under a temporary name beside the final one and renamed\n"
        "  when the run completes: a failed or interrupted run leaves none behind.\n"
        "  Missing folders are created, and removed again when such a run makes\n"
        "  nothing. A sequence refuses to mix with older numbered pictures of the same\n"
        "  name it would not replace (--overwrite removes them). %% in an output name\n"
        "  is a literal %. An output naming an input, by any path or link, is refused.\n"
        "  Every write is checked: a full disk fails the run (exit 6). Videos need\n"
        "  ffmpeg (apt-get install ffmpeg).\n"
        "\n"
        "Length: --frames or --duration; without them a picture output gets one frame,\n"
        "the others the input's length from --start (a still picture or the sample: 2 s;\n"
        "a video: its decodable frames, with a warning when it has fewer than it says).\n"
        "\n"
        "Time: frame n is sent at start + n / fps, with beat info for --bpm, as a host\n"
        "sends it, and shows the input's picture begun by then. FX_DEMO_CLOCK is set in\n"
        "the environment so the effect's clock follows that time and every run gives\n"
        "the same pictures (--wall-clock unsets it). A clip's sound is not written\n"
        "(said in a warning), an interlaced clip is deinterlaced, a sequence's missing\n"
        "numbers are closed up (said in a warning).\n"
        "\n"
        "Alpha: the effect takes and gives premultiplied RGBA with rows bottom-up, as in\n"
        "a host; picture and video files hold straight alpha. Inputs are premultiplied\n"
        "on the way in, outputs un-premultiplied on the way out. Outputs without alpha\n"
        "(.jpg, .mp4) and --background lay the premultiplied output over a colour.\n"
        "\n"
        "Progress: for more than one frame a bar (frames, fps, time left) is drawn on\n"
        "standard error when it is a terminal; at the end one summary line (frames,\n"
        "size, length, rendering time and speed). --quiet leaves out both.\n"
        "\n"
        "Exit status:\n"
        "  0  done\n"
        "  2  bad command line, unknown parameter or value outside its range\n"
        "  3  input missing, unreadable or not decodable\n"
        "  4  the library is not an FFGL 2.x plug-in, or one of its calls failed\n"
        "  5  no OpenGL 4.1 context (needs Mesa's EGL and drivers)\n"
        "  6  output cannot be written, or the encoder failed\n"
        "  130 interrupted (Ctrl-C, SIGTERM, or the terminal closed)\n"
        "\n"
        "Examples:\n"
        "  zyli-render -o out/sample.png\n"
        "  zyli-render -o out/sample.mp4 --set Motion_Mode=Motion\n"
        "  zyli-render -i show.mov -o show-led.mov --set Frame=0.2 --set \"Studio 3D=1\"\n"
        "  zyli-render -i photo.jpg -o thumb.jpg --size 320x180 --side-by-side\n"
        "  zyli-render --plugin mixer.so -i a.mov -i b.mov -o mix.mkv\n"
        "  zyli-render --list\n";
    return text;
}

}  // namespace zr
