// zyli-render driven as a user drives it: a separate process with arguments,
// files in a temporary folder, its exit status and its messages. Expected
// pixels come from the effect's pass-through (Mix 0 hands the input through
// unchanged) and the alpha conventions; the parameter list is checked against
// the plug-in's own answers to the host calls.
#if !defined(_WIN32) && defined(ZYLI_RENDER_PATH)

#include "host/gl_context.h"
#include "host/image.h"
#include "host/plugin.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Rgba = std::array<int, 4>;

// ---------------------------------------------------------------- processes

struct ProcessResult {
    int exitCode = -1;
    std::string out, err;
};

std::string ReadAll(FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

// This process's environment with `extra` ("NAME=value") set over it: an
// extra entry replaces any inherited one of the same name.
std::vector<char*> Environment(const std::vector<std::string>& extra) {
    auto sameName = [](const char* a, const std::string& b) {
        const size_t eq = b.find('=');
        return eq != std::string::npos && std::strncmp(a, b.c_str(), eq + 1) == 0;
    };
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::none_of(extra.begin(), extra.end(), [&](const std::string& x) { return sameName(*e, x); }))
            env.push_back(*e);
    for (const std::string& e : extra) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    return env;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// `argv` as the null-terminated array exec and posix_spawn take; it points
// into `argv`, which must outlive it.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// fork and exec of `args` in `folder` with every file it writes capped at
// `maxFileBytes`: a write past it fails (EFBIG, its signal ignored) as on a
// full disk. posix_spawn cannot set a limit for the child alone.
pid_t SpawnOnFullDisk(std::vector<char*>& args, std::vector<char*>& env, const std::string& folder, int out, int err,
                      rlim_t maxFileBytes) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int input = open("/dev/null", O_RDONLY);
    const struct rlimit limit = {maxFileBytes, maxFileBytes};
    if (input < 0 || dup2(input, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0 ||
        setrlimit(RLIMIT_FSIZE, &limit) != 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
        _exit(126);
    execvpe(args[0], args.data(), env.data());
    _exit(127);
}

// Runs `argv` (found on PATH) in `folder` with `extraEnv` added ("NAME=value"),
// on a full disk when `maxFileBytes` is given.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                         const std::vector<std::string>& extraEnv = {}, rlim_t maxFileBytes = 0) {
    ProcessResult result;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    std::vector<char*> args = ArgvPointers(argv);
    std::vector<char*> env = Environment(extraEnv);

    pid_t pid = -1;
    int spawned = 0;
    if (maxFileBytes > 0) {
        pid = SpawnOnFullDisk(args, env, folder, fileno(out), fileno(err), maxFileBytes);
        spawned = pid < 0 ? errno : 0;
    } else {
        char here[4096];
        const bool moved = getcwd(here, sizeof here) && chdir(folder.c_str()) == 0;
        spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
        if (moved && chdir(here) != 0) ADD_FAILURE() << "cannot return to " << here;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = ExitCode(status);
    } else {
        result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    }
    result.out = ReadAll(out);
    result.err += ReadAll(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}

std::vector<std::string> ToolArgv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ZYLI_RENDER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string Describe(const std::vector<std::string>& args, const ProcessResult& r) {
    std::string text = "zyli-render";
    for (const std::string& a : args) text += " " + a;
    return text + "\nexit " + std::to_string(r.exitCode) + "\nstdout: " + r.out + "\nstderr: " + r.err;
}

// ---------------------------------------------------------------- files

// A temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zyli-render-test-XXXXXX";
        path_ = mkdtemp(&pattern[0]) ? pattern : "";
    }
    ~TempFolder() {
        if (!path_.empty())
            nftw(path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Every file below `folder`, and every empty folder (ending in '/'), as paths
// relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder, const std::string& prefix = "") {
    std::vector<std::string> files;
    DIR* dir = opendir((folder + "/" + prefix).c_str());
    if (!dir) return files;
    bool empty = true;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        empty = false;
        struct stat info;
        const std::string relative = prefix + name;
        if (stat((folder + "/" + relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            for (const std::string& f : FilesBelow(folder, relative + "/")) files.push_back(f);
        } else {
            files.push_back(relative);
        }
    }
    closedir(dir);
    if (empty && !prefix.empty()) files.push_back(prefix);
    std::sort(files.begin(), files.end());
    return files;
}

void WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string ReadBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string bytes = ReadAll(f);
    std::fclose(f);
    return bytes;
}

// ---------------------------------------------------------------- pictures

// Straight-alpha pictures, rows bottom-up, as host::Image holds them.
host::Image Solid(int width, int height, Rgba colour) {
    host::Image picture(width, height);
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
        for (int c = 0; c < 4; ++c) picture.rgba[i + size_t(c)] = uint8_t(colour[size_t(c)]);
    return picture;
}

// Three vertical bands, left to right.
host::Image Bands(int width, int height, const Rgba bands[3]) {
    host::Image picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) picture.Pixel(x, y)[c] = uint8_t(bands[x * 3 / width][size_t(c)]);
    return picture;
}

void SavePicture(const std::string& path, const host::Image& picture) {
    std::string error;
    ASSERT_TRUE(host::SavePng(path, picture, &error)) << error;
}

// A PNG that declares width x height RGBA pixels and holds only the start of
// their data: a few bytes that would decode to gigabytes.
std::string PngDeclaring(uint32_t width, uint32_t height) {
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(uint32_t(data.size())) + type + data + be32(crc(type + data));
    };
    const std::string header = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string start("\x78\x01\x01\x00\x01\xff\xfe\x00", 8);  // one stored deflate byte
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", start) + chunk("IEND", "");
}

host::Image LoadPicture(const std::string& path) {
    host::Image picture;
    std::string error;
    EXPECT_TRUE(host::LoadPng(path, &picture, &error)) << error;  // PNG or JPEG
    return picture;
}

Rgba PixelAt(const host::Image& picture, int x, int y) {
    const uint8_t* p = picture.Pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

std::string Text(const Rgba& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
           std::to_string(c[3]) + ")";
}

void ExpectNear(const Rgba& actual, const Rgba& expected, int tolerance, const std::string& where) {
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance)
            << where << ": " << Text(actual) << " expected " << Text(expected) << " +-" << tolerance;
}

// What a premultiplied colour looks like laid over an opaque background.
Rgba Over(const Rgba& straight, const Rgba& background) {
    const double a = straight[3] / 255.0;
    Rgba out{0, 0, 0, 255};
    for (size_t c = 0; c < 3; ++c) out[c] = int(std::lround(straight[c] * a + background[c] * (1.0 - a)));
    return out;
}

// The same in the 8-bit steps a frame takes: the premultiplied frame, then
// the background's share added, each rounded to the nearest.
Rgba OverIn8Bits(const Rgba& straight, const Rgba& background) {
    Rgba out{0, 0, 0, 255};
    for (size_t c = 0; c < 3; ++c) {
        const long premultiplied = std::lround(straight[c] * straight[3] / 255.0);
        out[c] = int(std::min(255L, premultiplied + std::lround(background[c] * (255 - straight[3]) / 255.0)));
    }
    return out;
}

// Straight colour after premultiplying to 8 bits and back (once per pass):
// each pass can move a channel by 255 / (2 alpha), plus one for the GPU's
// rounding.
int RoundTripTolerance(int alpha, int passes) { return passes * (255 / (2 * alpha) + 1) + 1; }

const Rgba kTransparent{0, 0, 0, 0};
const Rgba kHalfOrange{200, 100, 50, 128};
const Rgba kOpaqueBlue{30, 60, 220, 255};
const Rgba kSequence[3] = {{220, 40, 40, 192}, {40, 200, 60, 192}, {50, 70, 230, 192}};

const std::string kCraftedJpeg = ZYLI_SOURCE_DIR "/tests/reliability/picture-regressions/crafted-huffman.jpg";

// Largest difference of any channel of any pixel; the sizes must match.
int LargestDifference(const host::Image& a, const host::Image& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.rgba.size() != b.rgba.size()) return 255;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
    return worst;
}

// ---------------------------------------------------------------- the fixture

class ZyliRender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()) << "no temporary folder"; }

    std::string Path(const std::string& name) const { return folder_ / name; }

    ProcessResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                      rlim_t maxFileBytes = 0) {
        return RunProgram(ToolArgv(args), folder_.path(), env, maxFileBytes);
    }

    // Runs and expects success with only the summary line on stderr (no
    // terminal: no progress bar), or nothing at all with --quiet; returns it.
    std::string RunOk(const std::vector<std::string>& args) {
        const ProcessResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << Describe(args, r);
        const bool quiet = std::find(args.begin(), args.end(), "-q") != args.end() ||
                           std::find(args.begin(), args.end(), "--quiet") != args.end();
        if (quiet) EXPECT_EQ(r.err, "") << Describe(args, r);
        // A sequence with numbers missing (as the one below) is said to have them.
        else EXPECT_TRUE(std::regex_match(r.err, std::regex("(zyli-render: warning: '[^\n]*' has no picture number[^\n]*\n)?"
                                                            "zyli-render: wrote '[^\n]*\n")))
            << Describe(args, r);
        // The summary's rate is what its frames and time give, each printed to a tenth.
        std::smatch m;
        if (std::regex_search(r.err, m, std::regex(R"(: (\d+) frames?, .*; rendered in (\d+\.\d) s \((\d+\.\d) fps\))"))) {
            const double frames = std::stod(m[1]), seconds = std::stod(m[2]), fps = std::stod(m[3]);
            EXPECT_GE(fps + 0.05, frames / (seconds + 0.05)) << r.err;
            if (seconds >= 0.1) EXPECT_LE(fps - 0.05, frames / (seconds - 0.05)) << r.err;
        } else if (!quiet) {
            ADD_FAILURE() << "no summary: " << r.err;
        }
        return r.err;
    }

    // The three-colour sequence as in/shot_007.png, _008, _010 (a gap on purpose).
    std::string WriteSequence() {
        mkdir(Path("in").c_str(), 0777);
        const int numbers[3] = {7, 8, 10};
        for (int i = 0; i < 3; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "in/shot_%03d.png", numbers[i]);
            SavePicture(Path(name), Solid(32, 18, kSequence[i]));
        }
        return "in/shot_%03d.png";
    }

    TempFolder folder_;
};

// ---------------------------------------------------------------- --list

TEST_F(ZyliRender, ListShowsThePluginsOwnParameterTable) {
    const ProcessResult r = Run({"--list"});
    ASSERT_EQ(r.exitCode, 0) << Describe({"--list"}, r);

    std::string error;
    std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(ZYLI_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->Initialise());
    const uint32_t count = plugin->ParameterCount();
    EXPECT_NE(r.out.find(std::to_string(count) + " parameters"), std::string::npos) << r.out;

    // Table rows: index, name, display name, kind, default, range or labels,
    // separated by two or more spaces.
    std::vector<std::vector<std::string>> rows;
    const std::regex columnGap("\\s{2,}");
    size_t begin = 0;
    while (begin < r.out.size()) {
        size_t end = r.out.find('\n', begin);
        if (end == std::string::npos) end = r.out.size();
        std::string line = r.out.substr(begin, end - begin);
        begin = end + 1;
        line.erase(0, line.find_first_not_of(' '));
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        rows.emplace_back(std::sregex_token_iterator(line.begin(), line.end(), columnGap, -1),
                          std::sregex_token_iterator());
    }
    ASSERT_EQ(rows.size(), count) << r.out;

    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<std::string>& row = rows[i];
        SCOPED_TRACE("parameter " + std::to_string(i));
        ASSERT_EQ(row.size(), 6u);
        EXPECT_EQ(row[0], std::to_string(i));
        EXPECT_EQ(row[1], plugin->ParameterName(i));
        EXPECT_EQ(row[2], plugin->ParameterDisplayName(i).value_or("?"));
        const float defaultValue = plugin->ParameterDefault(i).value_or(-1.0f);
        const uint32_t type = plugin->ParameterType(i);
        if (type == ffgl::kTypeOption) {
            EXPECT_EQ(row[3], "option");
            std::string labels, defaultLabel;
            for (uint32_t e = 0; e < plugin->ElementCount(i); ++e) {
                const std::string label = plugin->ElementName(i, e);
                labels += (labels.empty() ? "" : " | ") + label;
                if (plugin->ElementValue(i, e) == defaultValue) defaultLabel = label;
            }
            EXPECT_EQ(row[4], defaultLabel);
            EXPECT_EQ(row[5], labels);
        } else {
            ASSERT_EQ(type, uint32_t(ffgl::kTypeStandard)) << row[1];
            EXPECT_EQ(row[3], "range");
            const host::ParameterRange range = plugin->ParameterRangeOf(i).value_or(host::ParameterRange{-1, -1});
            float shownMin = 0, shownMax = 0;
            ASSERT_EQ(std::sscanf(row[5].c_str(), "%f .. %f", &shownMin, &shownMax), 2) << row[5];
            EXPECT_FLOAT_EQ(shownMin, range.min);
            EXPECT_FLOAT_EQ(shownMax, range.max);
            EXPECT_FLOAT_EQ(std::strtof(row[4].c_str(), nullptr), defaultValue);
        }
    }
    plugin->Deinitialise();
}

// ---------------------------------------------------------------- other plug-ins

// How many lines of `text` hold `part`.
int LinesHolding(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos;
    return count;
}

#if defined(ZYLI_FOREIGN_EFFECT_PATH)
// tests/fixtures/foreign_plugin.cpp as an effect, a source and a mixer: dirty
// upper bytes in every number, display names only for an instance, lines
// through the host's log callback.
struct ForeignKind {
    const char* path;
    const char* kind;
    const char* id;
};
const ForeignKind kForeign[] = {
    {ZYLI_FOREIGN_EFFECT_PATH, "effect", "FOR0"},
    {ZYLI_FOREIGN_SOURCE_PATH, "source", "FOR1"},
    {ZYLI_FOREIGN_MIXER_PATH, "mixer", "FOR2"},
};

TEST_F(ZyliRender, ListShowsOtherPluginsNamesFromAnInstance) {
    for (const ForeignKind& k : kForeign) {
        SCOPED_TRACE(k.kind);
        const ProcessResult r = Run({"--list", "--plugin", k.path});
        ASSERT_EQ(r.exitCode, 0) << Describe({"--list"}, r);
        EXPECT_NE(r.out.find(std::string("Foreign Test (") + k.id + ", FFGL 2.1 " + k.kind + "): 4 parameters"),
                  std::string::npos) << r.out;
        // name, display name (the name where the plug-in gives an empty one), kind, default, range
        const std::regex rows[] = {
            std::regex("\n +0  Level +Brightness +range +0.5 +0 \\.\\. 1\n"),
            std::regex("\n +1  Shape +Shape +option +Flat +Flat \\| Square \\| Round\n"),
            std::regex("\n +2  Caption +Caption Text +text +\"hello\" *\n"),
            std::regex("\n +3  Flash +Flash! +event +off +off \\| on\n"),
        };
        for (const std::regex& row : rows) EXPECT_TRUE(std::regex_search(r.out, row)) << r.out;
        // Logged while initialising (code 34) and instantiating (code 18).
        EXPECT_NE(r.err.find("zyli-render: plug-in: foreign: initialising\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("zyli-render: plug-in: foreign: instance ready\n"), std::string::npos) << r.err;
    }
}

TEST_F(ZyliRender, RendersOtherEffectsSourcesAndMixers) {
    const Rgba red{255, 0, 0, 255};
    SavePicture(Path("blue.png"), Solid(16, 8, kOpaqueBlue));
    SavePicture(Path("red.png"), Solid(16, 8, red));
    // Level 0.8 and shape Round (2) paint (0.8, 2 / 2, 0, 1).
    const Rgba painted{204, 255, 0, 255};
    const std::vector<std::string> look = {"--set", "Brightness=0.8", "--set", "shape=round"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Rgba left, right;
    } cases[] = {
        {"effect", {"--plugin", ZYLI_FOREIGN_EFFECT_PATH, "-i", "blue.png"}, painted, kOpaqueBlue},
        {"source", {"--plugin", ZYLI_FOREIGN_SOURCE_PATH}, painted, painted},
        {"mixer, -i twice", {"--plugin", ZYLI_FOREIGN_MIXER_PATH, "-i", "red.png", "-i", "blue.png"}, red, kOpaqueBlue},
        {"mixer, --input2", {"--plugin", ZYLI_FOREIGN_MIXER_PATH, "--input2", "red.png", "-i", "blue.png"},
         kOpaqueBlue, red},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> args = k.args;
        args.insert(args.end(), {"-o", "out.png", "--size", "16x8", "-q"});
        args.insert(args.end(), look.begin(), look.end());
        RunOk(args);
        const host::Image out = LoadPicture(Path("out.png"));
        ASSERT_EQ(out.width, 16);
        for (int y : {0, 7}) {
            for (int x : {0, 7}) ExpectNear(PixelAt(out, x, y), k.left, 1, "left half");
            for (int x : {8, 15}) ExpectNear(PixelAt(out, x, y), k.right, 1, "right half");
        }
    }
}

TEST_F(ZyliRender, InputsMustFitThePluginKind) {
    SavePicture(Path("still.png"), Solid(16, 8, kOpaqueBlue));
    const std::vector<std::string> before = FilesBelow(folder_.path());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> said;
    } cases[] = {
        {{"--plugin", ZYLI_FOREIGN_SOURCE_PATH, "-i", "still.png"}, {"is an FFGL source", "leave out -i"}},
        {{"--plugin", ZYLI_FOREIGN_SOURCE_PATH, "-o", "clip.mkv"}, {"give --frames or --duration"}},
        {{"--plugin", ZYLI_FOREIGN_MIXER_PATH, "-i", "still.png"}, {"is an FFGL mixer", "second -i or --input2"}},
        {{"--plugin", ZYLI_FOREIGN_MIXER_PATH, "-i", "still.png", "-i", "still.png", "--input2", "still.png"},
         {"given twice"}},
        {{"--plugin", ZYLI_FOREIGN_MIXER_PATH, "-i", "still.png", "-i", "still.png", "-i", "still.png"},
         {"more than twice"}},
        {{"--plugin", ZYLI_FOREIGN_EFFECT_PATH, "-i", "still.png", "-i", "still.png"}, {"one input", "-i was given twice"}},
        {{"-i", "still.png", "--input2", "still.png"}, {"one input", "--input2 is for mixers"}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {"--size", "16x8", "-q"};
        if (std::find(k.args.begin(), k.args.end(), "-o") == k.args.end()) args.insert(args.end(), {"-o", "out.png"});
        args.insert(args.end(), k.args.begin(), k.args.end());
        const ProcessResult r = Run(args);
        SCOPED_TRACE(Describe(args, r));
        EXPECT_EQ(r.exitCode, 2);
        for (const std::string& s : k.said) EXPECT_NE(r.err.find(s), std::string::npos) << "missing: " << s;
        EXPECT_EQ(FilesBelow(folder_.path()), before);
    }
    // Quiet runs keep the plug-in's lines for a failure.
    const ProcessResult failed = Run({"--plugin", ZYLI_FOREIGN_MIXER_PATH, "-o", "out.png", "-q"});
    EXPECT_NE(failed.err.find("zyli-render: plug-in: foreign: initialising"), std::string::npos) << failed.err;
}

// A plug-in that leaves the same GL error behind every frame: each problem
// is told once, with how often it came; a warning, or with --strict a failure
// that writes nothing.
TEST_F(ZyliRender, RepeatedGLProblemsAreToldOnceWithTheirCount) {
    const std::vector<std::string> dirty = {"FOREIGN_GL_ERROR=1"};
    const std::vector<std::string> args = {"--plugin", ZYLI_FOREIGN_EFFECT_PATH, "--size", "16x8", "--frames", "3",
                                           "-o", "out.png"};
    const ProcessResult warned = Run(args, dirty);
    SCOPED_TRACE(Describe(args, warned));
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_EQ(LinesHolding(warned.err, "warning: plug-in '" ZYLI_FOREIGN_EFFECT_PATH "' raised GL errors"), 1);
    EXPECT_EQ(LinesHolding(warned.err, "GL_INVALID_ENUM in glEnable"), 1);
    EXPECT_EQ(LinesHolding(warned.err, "GL_INVALID_ENUM in glEnable(GL_NONE) (3 times)"), 1);
    EXPECT_EQ(LinesHolding(warned.err, "glGetError: GL_INVALID_ENUM (3 times)"), 1);
    EXPECT_EQ(access(Path("out.png").c_str(), F_OK), 0);

    std::vector<std::string> strict = args;
    strict.back() = "strict.png";
    strict.push_back("--strict");
    const ProcessResult failed = Run(strict, dirty);
    SCOPED_TRACE(Describe(strict, failed));
    EXPECT_EQ(failed.exitCode, 4);
    EXPECT_EQ(LinesHolding(failed.err, "broke the host's GL contract (--strict):"), 1);
    EXPECT_EQ(LinesHolding(failed.err, "GL_INVALID_ENUM in glEnable(GL_NONE) (3 times)"), 1);
    EXPECT_NE(access(Path("strict.png").c_str(), F_OK), 0);

    // A clean run of the same plug-in says nothing of the kind.
    const ProcessResult clean = Run(strict);
    EXPECT_EQ(clean.exitCode, 0) << Describe(strict, clean);
    EXPECT_EQ(LinesHolding(clean.err, "GL"), 0) << clean.err;
}
#endif

// ---------------------------------------------------------------- inputs and outputs

// One still picture with alpha, written three ways: straight alpha in a PNG,
// laid over black in a JPEG, laid over --background in a PNG.
TEST_F(ZyliRender, StillPictureKeepsAlphaOrIsLaidOverAColour) {
    const Rgba bands[3] = {kTransparent, kHalfOrange, kOpaqueBlue};
    SavePicture(Path("still.png"), Bands(30, 18, bands));
    const Rgba background{32, 64, 128, 255};

    struct Case {
        const char* output;
        std::vector<std::string> extra;
        Rgba expected[3];
        int tolerance[3];
    } cases[] = {
        {"straight.png", {}, {kTransparent, kHalfOrange, kOpaqueBlue}, {0, RoundTripTolerance(128, 1), 1}},
        {"black.jpg", {}, {Over(kTransparent, {0, 0, 0, 255}), Over(kHalfOrange, {0, 0, 0, 255}), kOpaqueBlue}, {6, 6, 6}},
        {"over.png", {"--background", "204080"},
         {OverIn8Bits(kTransparent, background), OverIn8Bits(kHalfOrange, background), kOpaqueBlue}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.output);
        std::vector<std::string> args = {"-i", "still.png", "-o", k.output, "--size", "60x36", "--set", "Mix=0"};
        args.insert(args.end(), k.extra.begin(), k.extra.end());
        RunOk(args);
        const host::Image out = LoadPicture(Path(k.output));
        ASSERT_EQ(out.width, 60);
        ASSERT_EQ(out.height, 36);
        for (int band = 0; band < 3; ++band)
            ExpectNear(PixelAt(out, 10 + 20 * band, 18), k.expected[band], k.tolerance[band],
                       "band " + std::to_string(band));
    }
    // A still is told by its bytes, whatever its name.
    WriteText(Path("still.dat"), ReadBytes(Path("still.png")));
    RunOk({"-i", "still.dat", "-o", "named.png", "--size", "60x36", "--set", "Mix=0"});
    EXPECT_EQ(ReadBytes(Path("named.png")), ReadBytes(Path("straight.png")));
}

TEST_F(ZyliRender, JpegInputIsReadOpaque) {
    const uint8_t rgb[3] = {40, 160, 220};
    std::vector<uint8_t> pixels(32 * 18 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgb[i % 3];
    ASSERT_TRUE(stbi_write_jpg(Path("photo.jpg").c_str(), 32, 18, 3, pixels.data(), 95));

    RunOk({"-i", "photo.jpg", "-o", "out.png", "--set", "mix=0"});
    const host::Image out = LoadPicture(Path("out.png"));
    ASSERT_EQ(out.width, 32);  // the input's size without --size
    ASSERT_EQ(out.height, 18);
    ExpectNear(PixelAt(out, 16, 9), {40, 160, 220, 255}, 4, "centre");

    // Stray bytes where a marker belongs (libjpeg skips them with a warning)
    // are damage like any other: refused, nothing written. Here before the
    // first table and before the scan.
    const std::string clean = ReadBytes(Path("photo.jpg"));
    for (const unsigned marker : {0xDBu, 0xDAu}) {
        size_t at = 2;
        while (at + 4 <= clean.size() && static_cast<unsigned char>(clean[at + 1]) != marker)
            at += 2 + size_t(static_cast<unsigned char>(clean[at + 2]) << 8 | static_cast<unsigned char>(clean[at + 3]));
        ASSERT_LT(at + 4, clean.size()) << "no marker " << std::hex << marker;
        char said[64];
        std::snprintf(said, sizeof said, "3 extraneous bytes before marker 0x%02x", marker);
        SCOPED_TRACE(said);
        WriteText(Path("stray.jpg"), std::string(clean).insert(at, "\x12\x34\x56", 3));
        const ProcessResult r = Run({"-i", "stray.jpg", "-o", "stray.png"});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        EXPECT_NE(access(Path("stray.png").c_str(), F_OK), 0);
    }
}

TEST_F(ZyliRender, SequenceInputPlaysInNumberOrderAtTheFrameRate) {
    const std::string sequence = WriteSequence();
    RunOk({"-i", sequence, "-o", "out/f_%02d.png", "--fps", "10", "--set", "Mix=0"});
    // Its own length by default: one frame per picture.
    ASSERT_EQ(FilesBelow(folder_.path(), "out/"),
              (std::vector<std::string>{"out/f_01.png", "out/f_02.png", "out/f_03.png"}));
    for (int i = 0; i < 3; ++i) {
        const host::Image out = LoadPicture(Path("out/f_0" + std::to_string(i + 1) + ".png"));
        ExpectNear(PixelAt(out, 16, 9), kSequence[i], RoundTripTolerance(192, 1), "frame " + std::to_string(i));
    }

    // A picture output keeps the last frame rendered; --start picks the
    // picture shown at that time.
    struct Case {
        std::vector<std::string> args;
        int picture;
    } cases[] = {
        {{"--fps", "10"}, 0},
        {{"--fps", "10", "--frames", "3"}, 2},
        {{"--fps", "10", "--start", "0.1"}, 1},
        {{"--fps", "5", "--frames", "4"}, 2},  // past the end the last picture holds
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {"-i", sequence, "-o", "one.png", "--set", "Mix=0"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        SCOPED_TRACE(Describe(args, ProcessResult()));
        RunOk(args);
        ExpectNear(PixelAt(LoadPicture(Path("one.png")), 16, 9), kSequence[k.picture], RoundTripTolerance(192, 1),
                   "picture");
    }

    // A start far past the end, with more frames before it than an int
    // counts: one frame of the last picture.
    RunOk({"-i", sequence, "-o", "late/f_%02d.png", "--fps", "1000", "--start", "1e9", "--set", "Mix=0"});
    ASSERT_EQ(FilesBelow(folder_.path(), "late/"), std::vector<std::string>{"late/f_01.png"});

    // --duration is the nearest whole number of frames at the rate, never none.
    const struct {
        const char *fps, *seconds;
        size_t frames;
    } lengths[] = {{"10", "0.26", 3}, {"10", "0.24", 2}, {"10", "0.04", 1}, {"4", "0.625", 3}};
    for (const auto& length : lengths) {
        const std::string folder = std::string("long-") + length.seconds + "/";
        RunOk({"-i", sequence, "-o", folder + "f_%02d.png", "--fps", length.fps, "--duration", length.seconds});
        EXPECT_EQ(FilesBelow(folder_.path(), folder).size(), length.frames)
            << length.seconds << " s at " << length.fps << " fps";
    }
    ExpectNear(PixelAt(LoadPicture(Path("late/f_01.png")), 16, 9), kSequence[2], RoundTripTolerance(192, 1), "picture");

    // Numbers missing: the pictures there play one after another, with a
    // warning that names the first gap; none for a whole sequence.
    struct Gaps {
        std::vector<int> numbers;
        const char* warned;
    } gaps[] = {
        {{1, 2, 3}, ""},
        {{1, 3, 4}, "'gaps/g_%02d.png' has no picture number 2 (1 missing): the pictures it has play one after another"},
        {{1, 5, 6, 9}, "'gaps/g_%02d.png' has no picture numbers 2 to 4 and 1 more gaps (5 missing)"},
    };
    for (const Gaps& g : gaps) {
        for (const std::string& f : FilesBelow(folder_.path(), "gaps/")) std::remove(Path(f).c_str());
        mkdir(Path("gaps").c_str(), 0777);
        for (int n : g.numbers) SavePicture(Path("gaps/g_0" + std::to_string(n) + ".png"), Solid(8, 8, kOpaqueBlue));
        const std::string said = RunOk({"-i", "gaps/g_%02d.png", "-o", "gaps.mkv", "--fps", "10"});
        if (*g.warned) EXPECT_NE(said.find(std::string("zyli-render: warning: ") + g.warned), std::string::npos) << said;
        else EXPECT_EQ(said.find("warning"), std::string::npos) << said;
    }
}

// Each video kind written from the sequence, checked with ffprobe, then read
// back through zyli-render as a video input.
TEST_F(ZyliRender, VideoOutputsCarryEveryFrameAndReadBackAsInput) {
    const std::string sequence = WriteSequence();
    struct Case {
        const char* name;
        const char* codec;
        const char* pixelFormat;
        bool keepsAlpha;
        int tolerance;
    } cases[] = {
        {"clip.mkv", "ffv1", "bgra", true, RoundTripTolerance(192, 2)},
        {"clip.mov", "qtrle", "argb", true, RoundTripTolerance(192, 2)},
        {"clip.mp4", "h264", "yuv420p", false, 8},  // 4:2:0 and studio range
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RunOk({"-i", sequence, "-o", k.name, "--fps", "10", "--set", "Mix=0"});

        const ProcessResult probe = RunProgram(
            {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=codec_name,pix_fmt,width,height,nb_read_frames,r_frame_rate", "-of", "default=noprint_wrappers=1",
             k.name},
            folder_.path());
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_NE(probe.out.find(std::string("codec_name=") + k.codec + "\n"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find(std::string("pix_fmt=") + k.pixelFormat + "\n"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("width=32\nheight=18\n"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("r_frame_rate=10/1\n"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("nb_read_frames=3\n"), std::string::npos) << probe.out;

        const std::string back = std::string("back_") + k.codec + "/f_%d.png";
        RunOk({"-i", k.name, "-o", back, "--set", "Mix=0"});
        for (int i = 0; i < 3; ++i) {
            const std::string file = std::string("back_") + k.codec + "/f_" + std::to_string(i + 1) + ".png";
            const Rgba expected = k.keepsAlpha ? kSequence[i] : Over(kSequence[i], {0, 0, 0, 255});
            ExpectNear(PixelAt(LoadPicture(Path(file)), 16, 9), expected, k.tolerance, file);
        }
        EXPECT_FALSE(access(Path(std::string("back_") + k.codec + "/f_4.png").c_str(), F_OK) == 0)
            << "the video's own length is 3 frames";
    }
}

TEST_F(ZyliRender, SideBySidePutsTheInputLeftOfTheOutput) {
    // Blue with a red left column, a green right one, a white first row and a
    // yellow last: scaled up twice, each edge pixel is its edge's colour.
    const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, white = {255, 255, 255, 255},
               yellow = {255, 255, 0, 255};
    host::Image still = Solid(32, 18, kOpaqueBlue);
    for (int y = 1; y < 17; ++y) {
        std::copy(red.begin(), red.end(), still.Pixel(0, y));
        std::copy(green.begin(), green.end(), still.Pixel(31, y));
    }
    for (int x = 0; x < 32; ++x) {
        std::copy(white.begin(), white.end(), still.Pixel(x, 0));
        std::copy(yellow.begin(), yellow.end(), still.Pixel(x, 17));
    }
    SavePicture(Path("still.png"), still);
    RunOk({"-i", "still.png", "-o", "both.png", "--size", "64x36", "--side-by-side"});
    const host::Image out = LoadPicture(Path("both.png"));
    ASSERT_EQ(out.width, 128);
    ASSERT_EQ(out.height, 36);
    for (const auto& xy : {std::array<int, 2>{32, 18}, {8, 8}, {56, 28}})
        ExpectNear(PixelAt(out, xy[0], xy[1]), kOpaqueBlue, 1, "input half");
    ExpectNear(PixelAt(out, 0, 18), red, 1, "the input's left edge");
    ExpectNear(PixelAt(out, 63, 18), green, 1, "the input's right edge");
    ExpectNear(PixelAt(out, 32, 0), white, 1, "the input's first row");
    ExpectNear(PixelAt(out, 32, 35), yellow, 1, "the input's last row");
    // The effect's half: the input in the inner box, LEDs in the border.
    ExpectNear(PixelAt(out, 64 + 32, 18), kOpaqueBlue, 2, "inner box");
    const Rgba corner = PixelAt(out, 64 + 1, 1);
    EXPECT_GT(std::abs(corner[0] - kOpaqueBlue[0]) + std::abs(corner[2] - kOpaqueBlue[2]), 40) << Text(corner);

    // A moving input: each frame's halves show the same picture, the frames
    // being written a few frames after they are drawn.
    RunOk({"-i", WriteSequence(), "-o", "sbs/f_%d.png", "--fps", "10", "--side-by-side", "--set", "Mix=0"});
    for (int i = 0; i < 3; ++i) {
        const host::Image frame = LoadPicture(Path("sbs/f_" + std::to_string(i + 1) + ".png"));
        ASSERT_EQ(frame.width, 64);
        ExpectNear(PixelAt(frame, 16, 9), kSequence[i], RoundTripTolerance(192, 1), "input half, frame " + std::to_string(i));
        ExpectNear(PixelAt(frame, 32 + 16, 9), kSequence[i], RoundTripTolerance(192, 1), "effect half, frame " + std::to_string(i));
    }
}

// ---------------------------------------------------------------- time

// With FX_DEMO_CLOCK the effect's clock is the time the tool sends: the LEDs
// twinkle from frame to frame, a run repeats exactly, and --start lands on
// the same picture as the same time inside a longer run.
TEST_F(ZyliRender, FramesFollowTheTimeSent) {
    SavePicture(Path("still.png"), Solid(32, 18, kOpaqueBlue));
    const std::vector<std::string> clip = {"-i", "still.png", "--size", "64x36", "--fps", "4", "--frames", "3"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = clip;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    RunOk(with({"-o", "a/f_%d.png"}));
    RunOk(with({"-o", "b/f_%d.png"}));
    RunOk(with({"-o", "still/f_%d.png", "--set", "Mix=0"}));
    RunOk({"-i", "still.png", "--size", "64x36", "--start", "0.5", "-o", "at_half.png"});

    const std::string a[3] = {ReadBytes(Path("a/f_1.png")), ReadBytes(Path("a/f_2.png")), ReadBytes(Path("a/f_3.png"))};
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(a[i].empty());
        EXPECT_EQ(a[i], ReadBytes(Path("b/f_" + std::to_string(i + 1) + ".png"))) << "frame " << i << " repeats";
    }
    EXPECT_NE(a[0], a[1]) << "the LEDs twinkle over time";
    EXPECT_NE(a[1], a[2]) << "the LEDs twinkle over time";
    const std::string still = ReadBytes(Path("still/f_1.png"));
    EXPECT_EQ(still, ReadBytes(Path("still/f_2.png"))) << "with Mix 0 nothing animates";
    EXPECT_EQ(still, ReadBytes(Path("still/f_3.png"))) << "with Mix 0 nothing animates";

    // Frame 2 of the 4 fps run is at 0.5 s.
    const host::Image third = LoadPicture(Path("a/f_3.png"));
    const host::Image alone = LoadPicture(Path("at_half.png"));
    EXPECT_LE(LargestDifference(third, alone), 1);
}

// Every frame carries beat info: 120 bpm unless --bpm says otherwise, four
// beats to the bar, so the bar phase runs with the time sent. The probe
// effect shows bpm / 255, the phase and a quarter of the bars it counted.
TEST_F(ZyliRender, BeatInfoReachesThePlugin) {
    SavePicture(Path("still.png"), Solid(32, 18, kOpaqueBlue));
    const struct {
        std::vector<std::string> args;
        double bpm, fps, start;
        int frames;
    } cases[] = {
        {{"--fps", "4", "--frames", "10"}, 120.0, 4.0, 0.0, 10},  // the bar turns at 2 s
        {{"--bpm", "90", "--fps", "2.5", "--frames", "4", "--start", "0.5"}, 90.0, 2.5, 0.5, 4},
    };
    int run = 0;
    for (const auto& c : cases) {
        const std::string folder = "beat" + std::to_string(run++);
        std::vector<std::string> args = {"--plugin", ZYLI_PROBE_PLUGIN_PATH, "-i",          "still.png",
                                         "--size",   "16x9",                 "--set",       "Probe=Beat",
                                         "-o",       folder + "/f_%d.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(Describe(args, {}));
        RunOk(args);
        for (int i = 0; i < c.frames; ++i) {
            const double bars = (c.start + i / c.fps) * c.bpm / 240.0;
            const Rgba expected = {int(c.bpm), int(std::lround(std::fmod(bars, 1.0) * 255.0)),
                                   int(std::lround(bars / 4.0 * 255.0)), 255};
            const host::Image out = LoadPicture(Path(folder + "/f_" + std::to_string(i + 1) + ".png"));
            ASSERT_EQ(out.width, 16);
            ExpectNear(PixelAt(out, 8, 4), expected, 1, "frame " + std::to_string(i));
        }
    }
}

// Without an input the bundled sample plays: a figure on a transparent
// background that moves, 2 s long.
TEST_F(ZyliRender, BundledSampleIsAMovingFigureOnTransparency) {
    RunOk({"-o", "sample/f_%d.png", "--size", "64x36", "--fps", "5", "--frames", "2", "--set", "Mix=0"});
    const host::Image first = LoadPicture(Path("sample/f_1.png"));
    const host::Image second = LoadPicture(Path("sample/f_2.png"));
    ASSERT_EQ(first.width, 64);
    int transparent = 0, opaque = 0, partial = 0;
    for (size_t i = 3; i < first.rgba.size(); i += 4) {
        transparent += first.rgba[i] == 0;
        opaque += first.rgba[i] == 255;
        partial += first.rgba[i] > 0 && first.rgba[i] < 255;
    }
    EXPECT_GT(transparent, 64 * 36 / 2) << "mostly background";
    EXPECT_GT(opaque, 40) << "a solid body";
    EXPECT_GT(partial, 10) << "soft edges";
    EXPECT_NE(first.rgba, second.rgba) << "the figure moves";

    RunOk({"-o", "sample.mkv", "--size", "64x36", "--fps", "5"});
    const ProcessResult probe =
        RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                    "default=noprint_wrappers=1", "sample.mkv"},
                   folder_.path());
    EXPECT_EQ(probe.out, "nb_read_frames=10\n") << "2 s at 5 fps";
}

// The sample measures at each pixel only the parts that can reach it: the
// same pictures as measuring every part (ZYLI_SAMPLE_EVERY_PART=1), at a
// tiny, a portrait and a 16:9 size, at several moments of the loop.
TEST_F(ZyliRender, BundledSampleIsTheSameWhicheverPartsArePassedOver) {
    for (const char* size : {"64x36", "90x160", "640x360"}) {
        SCOPED_TRACE(size);
        const std::vector<std::string> args = {"--size", size, "--fps", "3", "--start", "0.2", "--frames", "5",
                                               "--set", "Mix=0", "-q"};
        auto with = [&](const std::string& out) {
            std::vector<std::string> a = {"-o", out};
            a.insert(a.end(), args.begin(), args.end());
            return a;
        };
        RunOk(with("culled/f_%d.png"));
        const ProcessResult plain = Run(with("plain/f_%d.png"), {"ZYLI_SAMPLE_EVERY_PART=1"});
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        for (int f = 1; f <= 5; ++f) {
            const std::string name = "/f_" + std::to_string(f) + ".png";
            EXPECT_EQ(LoadPicture(Path("culled" + name)).rgba, LoadPicture(Path("plain" + name)).rgba) << "frame " << f;
        }
    }
}

// The thumbnail the library answers hosts is what the renderer draws today
// from the bundled sample at the effect's defaults, rows the right way up.
TEST_F(ZyliRender, ThumbnailIsAFreshRenderOfTheSample) {
    std::vector<std::string> args = {"-o", "thumbnail.png"};
    std::istringstream thumbnailArgs(ZYLI_THUMBNAIL_ARGS);
    for (std::string word; thumbnailArgs >> word;) args.push_back(word);
    RunOk(args);
    const host::Image fresh = LoadPicture(Path("thumbnail.png"));

    std::string error;
    std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(ZYLI_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->Initialise());
    const std::optional<host::Image> thumbnail = plugin->ThumbnailPicture();
    plugin->Deinitialise();
    ASSERT_TRUE(thumbnail);
    EXPECT_LE(LargestDifference(*thumbnail, fresh), 1);
}

// Every debris material by its label; each throws pieces off the sample's
// moving figure, so each picture differs from the one without debris.
TEST_F(ZyliRender, EveryDebrisMaterialIsSelectableByLabel) {
    const std::vector<std::string> base = {"--size", "96x54", "--start", "0.8", "--frames", "8", "--strict",
                                           "--set", "Scope=Person", "--set", "Debris=1"};
    auto render = [&](const std::string& material) {
        std::vector<std::string> args = {"-o", material + ".png", "--set", "Material=" + material};
        args.insert(args.end(), base.begin(), base.end());
        RunOk(args);
        return LoadPicture(Path(material + ".png"));
    };
    const host::Image none = render("None");
    for (const char* material : {"Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
                                 "Sparks", "Sand Dust", "Digital"})
        EXPECT_NE(render(material).rgba, none.rgba) << material;
}

// ---------------------------------------------------------------- errors

TEST_F(ZyliRender, ErrorsSayWhatToDoAndLeaveNoOutput) {
    SavePicture(Path("still.png"), Solid(32, 18, kOpaqueBlue));
    WriteText(Path("junk.png"), "not a picture");
    WriteText(Path("junk.mp4"), "not a video");
    WriteText(Path("fake.so"), "not a library");
    mkdir(Path("shots").c_str(), 0777);
    WriteText(Path("binary.preset"), std::string("Frame=0.2\n\x1b]0;title\x07\x9b\x00=1\n", 25));
    WriteText(Path("bomb.png"), PngDeclaring(16384, 16384));
    SavePicture(Path("big.png"), Solid(64, 36, kOpaqueBlue));
    // Footage that names other files, under a clip's name: an HLS playlist and
    // a concat list, both naming a real clip beside them.
    WriteText(Path("innocent.mp4"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.2,\nsecret.mkv\n#EXT-X-ENDLIST\n");
    WriteText(Path("list.mp4"), "ffconcat version 1.0\nfile secret.mkv\n");
    // Presets that are no small text file, and names no parameter comes near.
    ASSERT_EQ(mkfifo(Path("pipe.preset").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Path("pipe.png").c_str(), 0600), 0);
    std::string huge;
    while (huge.size() < 2000000) huge += "Frame=0.2\n";
    WriteText(Path("huge.preset"), huge);
    WriteText(Path("long.preset"), std::string(500000, 'x') + "=1\n");
    // Saved by a Windows editor, with a byte-order mark, a fault on its second line.
    WriteText(Path("marked.preset"), "\xEF\xBB\xBF" "Frame=0.2\nFrme=0.3\n");
    // Sound only: no video stream at all, or cover art that is not one.
    for (const std::vector<std::string>& make : std::vector<std::vector<std::string>>{
             {"-f", "lavfi", "-i", "sine=d=0.2", "sound.wav"},
             {"-f", "lavfi", "-i", "sine=d=0.2", "-c:a", "aac", "sound.m4a"},
             {"-f", "lavfi", "-i", "sine=d=0.2", "-c:a", "aac", "sound.mp4"},
             {"-f", "lavfi", "-i", "sine=d=0.2", "-i", "still.png", "-map", "0", "-map", "1", "-c:a", "aac",
              "-c:v", "png", "-disposition:v", "attached_pic", "cover.m4a"},
             {"-f", "lavfi", "-i", "color=c=red:s=64x36:d=0.2", "-c:v", "ffv1", "big.mkv"},
             // Shown 16x36, decoded 64x36.
             {"-f", "lavfi", "-i", "color=c=red:s=64x36:d=0.2", "-vf", "setsar=1/4", "-c:v", "ffv1", "narrow.mkv"},
             {"-f", "lavfi", "-i", "color=c=red:s=32x18:d=0.2", "-c:v", "ffv1", "secret.mkv"},
             // Still formats other than PNG and JPEG.
             {"-i", "still.png", "still.tiff"},
             {"-i", "still.png", "still.bmp"},
             {"-i", "still.png", "still.webp"},
             {"-i", "still.png", "still.avif"}}) {
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
        argv.insert(argv.end(), make.begin(), make.end());
        const ProcessResult made = RunProgram(argv, folder_.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // One pixel wider than the driver's frames can be.
    int maxWidth = 0, maxHeight = 0;
    {
        std::string error;
        std::unique_ptr<host::GLContext> context = host::GLContext::Create(&error);
        ASSERT_TRUE(context) << error;
        context->MaxFrameSize(&maxWidth, &maxHeight);
    }
    const std::string tooWide = std::to_string(maxWidth + 1) + "x16";
    const std::string limit = "at most " + std::to_string(maxWidth) + "x" + std::to_string(maxHeight);
    const std::vector<std::string> before = FilesBelow(folder_.path());

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        std::vector<std::string> said;
    } cases[] = {
        {{"-i", "missing.png"}, {}, 3, {"'missing.png'", "No such file"}},
        {{"-i", "junk.png"}, {}, 3, {"'junk.png'", "PNG or JPEG"}},
        {{"-i", "junk.mp4"}, {}, 3, {"'junk.mp4'", "as a video"}},
        {{"-i", "-"}, {}, 3, {"standard input is not read"}},
        {{"-i", "still.tiff"}, {}, 3, {"'still.tiff' is a TIFF picture: pictures are read as PNG or JPEG only"}},
        {{"-i", "still.bmp"}, {}, 3, {"'still.bmp' is a BMP picture"}},
        {{"-i", "still.webp"}, {}, 3, {"'still.webp' is a WebP picture"}},
        {{"-i", "still.avif"}, {}, 3, {"'still.avif' is a AVIF picture"}},
        {{"-i", "shots/take_%03d.png"}, {}, 3, {"no file matches 'shots/take_%03d.png'"}},
        {{"--set", "Frme=0.2"}, {}, 2, {"unknown parameter 'Frme'", "closest: Frame"}},
        {{"--set", "11=1"}, {}, 2, {"unknown parameter '11': parameters are set by name; #11 in --list is Studio_3D"}},
        {{"--set", "Frame=0.5"}, {}, 2, {"Frame=0.5 is outside its range 0.03 .. 0.3"}},
        {{"--set", "Material=Plasma"}, {}, 2, {"no option 'Plasma'", "Sparks", "Digital"}},
        {{"--set", "Glow=bright"}, {}, 2, {"Glow takes a number in 0 .. 1"}},
        {{"--preset", "missing.preset"}, {}, 2, {"cannot read the preset 'missing.preset'"}},
        {{"--preset", "junk.png"}, {}, 2, {"preset 'junk.png' line 1", "is not NAME=VALUE"}},
        {{"--preset", "shots"}, {}, 2, {"the preset 'shots' is a folder"}},
        {{"--preset", "binary.preset"}, {}, 2, {"preset 'binary.preset' line 2 holds bytes that are not text"}},
        {{"--plugin", "fake.so"}, {}, 4, {"'fake.so' is not an FFGL plug-in"}},
        {{"--plugin", "missing.so"}, {}, 4, {"'missing.so'", "No such file"}},
        // Mesa caps GLSL below the plug-in's #version 410: its shaders fail.
        {{}, {"MESA_GL_VERSION_OVERRIDE=4.1", "MESA_GLSL_VERSION_OVERRIDE=330"}, 4,
         {"instantiate (code 18)", "shader compiler", "GLSL 4.10", "GL driver: "}},
        // No EGL vendor library: as on a machine without Mesa's EGL.
        {{}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl.json"}, 5,
         {"no OpenGL 4.1 context", "apt-get install", "libegl-mesa0"}},
        {{"-o", "clip.gif"}, {}, 2, {"'clip.gif'", ".mp4, .mov or .mkv"}},
        {{"-o", "still.png/out.png"}, {}, 6, {"'still.png' is not a folder"}},
        {{"--size", "64by36"}, {}, 2, {"--size expects WIDTHxHEIGHT"}},
        {{"--frames", "2", "--duration", "1"}, {}, 2, {"give one of them"}},
        {{"--colour", "red"}, {}, 2, {"unknown option '--colour'", "--help"}},
        {{"-i", "sound.wav"}, {}, 3, {"no video stream in 'sound.wav'"}},
        {{"-i", "sound.m4a"}, {}, 3, {"no video stream in 'sound.m4a'"}},
        {{"-i", "sound.mp4"}, {}, 3, {"no video stream in 'sound.mp4'"}},
        {{"-i", "cover.m4a"}, {}, 3, {"no video stream in 'cover.m4a'"}},
        {{"--size", tooWide}, {}, 2, {"--size " + tooWide + " is larger than the GL driver can render", limit}},
        {{"-i", "still.png", "-i", "still.png"}, {}, 2, {"takes one input", "-i was given twice"}},
        {{"-o", "a.png", "--output", "b.png"}, {}, 2, {"--output is given twice"}},
        {{"--size", "64x36", "--size", "32x18"}, {}, 2, {"--size is given twice"}},
        {{"--list"}, {}, 2, {"--list", "leave out -o"}},
        {{"--fit", "zoom"}, {}, 2, {"--fit expects letterbox, crop or stretch"}},
        {{"-i", "100%.png"}, {}, 3, {"'100%.png'", "%% stands for a %"}},
        {{"-o", "50%.png"}, {}, 2, {"'50%.png'", "%% stands for a %"}},
        // A crafted Huffman table (it made the old decoder read past an array).
        {{"-i", kCraftedJpeg}, {}, 3, {"cannot read '" + kCraftedJpeg + "' as a PNG or JPEG picture"}},
        // Pictures and frames larger than the pixel limit, refused before decoding.
        {{"-i", "bomb.png"}, {}, 3,
         {"'bomb.png'", "16384x16384 pixels (268.4 megapixels, 1.07 GB decoded)", "128 megapixels allowed",
          "--max-megapixels"}},
        {{"-i", "big.png", "--max-megapixels", "0.002"}, {}, 3, {"'big.png'", "64x36 pixels", "0.002 megapixels allowed"}},
        {{"-i", "big.mkv", "--max-megapixels", "0.002"}, {}, 3, {"cannot decode 'big.mkv'", "64x36 pixels"}},
        {{"-i", "narrow.mkv", "--max-megapixels", "0.002"}, {}, 3, {"cannot decode 'narrow.mkv'", "64x36 pixels"}},
        {{"--max-megapixels", "0"}, {}, 2, {"--max-megapixels expects megapixels from 0.001"}},
        // Renders that cannot fit in memory, refused before anything that large is made.
        {{"--size", "1920x1080", "--max-memory", "0.2"}, {}, 2,
         {"a 1920x1080 render needs about 284 MB of memory, more than --max-memory's 200 MB: give a smaller --size"}},
        {{"--size", "1280x720", "--side-by-side", "--max-memory", "0.22"}, {}, 2,
         {"a 1280x720 side by side render needs about 234 MB"}},
        {{"-o", "out.mkv", "--size", "640x360", "--max-memory", "0.18"}, {}, 2, {"a 640x360 render needs about 188 MB"}},
        {{"--max-memory", "0"}, {}, 2, {"--max-memory expects gigabytes from 0.01 to 1e6"}},
        {{"-i", "innocent.mp4"}, {}, 3, {"'innocent.mp4' is a 'hls' file", "playlists and lists of other files"}},
        {{"-i", "list.mp4"}, {}, 3, {"'list.mp4' is a 'concat' file", "playlists and lists of other files"}},
        {{"--preset", "/dev/zero"}, {}, 2, {"the preset '/dev/zero' is not a regular file"}},
        {{"--preset", "pipe.preset"}, {}, 2, {"the preset 'pipe.preset' is not a regular file"}},
        {{"--preset", "huge.preset"}, {}, 2, {"the preset 'huge.preset' is 2000000 bytes, more than the 1048576"}},
        {{"-i", "pipe.png"}, {}, 3, {"input 'pipe.png' is a pipe, not a file"}},
        {{"--preset", "marked.preset"}, {}, 2, {"preset 'marked.preset' line 2: unknown parameter 'Frme'"}},
        {{"--preset", "long.preset"}, {}, 2, {"unknown parameter 'xxxxxxxx", "...' (500000 characters)", "closest: "}},
        {{"--set", std::string(5000, 'x') + "=1"}, {}, 2, {"...' (5000 characters)", "closest: "}},
        // Times and rates the tool cannot count with.
        {{"--fps", "0.0004"}, {}, 2, {"--fps expects a rate from 0.001 to 1000"}},
        {{"--fps", "1e-9"}, {}, 2, {"--fps expects a rate from 0.001 to 1000"}},
        {{"--fps", "1/1000000000"}, {}, 2, {"--fps expects a rate from 0.001 to 1000"}},
        {{"--start", "1e19"}, {}, 2, {"--start expects seconds from 0 to 1e9"}},
        {{"--start", "1e308"}, {}, 2, {"--start expects seconds from 0 to 1e9"}},
        {{"--start", "nan"}, {}, 2, {"--start expects seconds from 0 to 1e9"}},
        {{"-i", "big.mkv", "--start", "9.3e12"}, {}, 2, {"--start expects seconds from 0 to 1e9"}},
        {{"--duration", "1e10"}, {}, 2, {"--duration expects seconds above 0 and at most 1e9"}},
        {{"--duration", "1e9", "--fps", "1000"}, {}, 2, {"--duration 1e+09 at 1000 fps is more than 1000000000 frames"}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args;
        if (std::find(k.args.begin(), k.args.end(), "--size") == k.args.end()) args.insert(args.end(), {"--size", "64x36"});
        if (std::find(k.args.begin(), k.args.end(), "-o") == k.args.end()) args.insert(args.end(), {"-o", "out.png"});
        args.insert(args.end(), k.args.begin(), k.args.end());
        const ProcessResult r = Run(args, k.env);
        SCOPED_TRACE(Describe(args, r));
        EXPECT_EQ(r.exitCode, k.exitCode);
        for (const std::string& s : k.said) EXPECT_NE(r.err.find(s), std::string::npos) << "missing: " << s;
        EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }))
            << "only printable text";
        EXPECT_EQ(FilesBelow(folder_.path()), before);
    }

    // Raised, the limit lets the bomb through to its decoder, which finds its data cut short.
    const ProcessResult raised = Run({"-i", "bomb.png", "-o", "out.png", "--size", "64x36", "--max-megapixels", "300"});
    EXPECT_EQ(raised.exitCode, 3);
    EXPECT_EQ(raised.err.find("megapixels allowed"), std::string::npos) << raised.err;
    EXPECT_NE(raised.err.find("'bomb.png'"), std::string::npos) << raised.err;

    // The same size alone fits the same limit.
    const ProcessResult fits = Run({"-o", "out.png", "--size", "1280x720", "--max-memory", "0.22", "-q"});
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
    EXPECT_EQ(std::remove(Path("out.png").c_str()), 0);

    const ProcessResult noOutput = Run({"--size", "64x36"});
    EXPECT_EQ(noOutput.exitCode, 2);
    EXPECT_NE(noOutput.err.find("no output"), std::string::npos) << noOutput.err;
}

// An output naming an input, by its own name, another path, a link, or a
// sequence holding it, is refused before anything is written: every file
// keeps its bytes.
TEST_F(ZyliRender, OutputNamingAnInputIsRefused) {
    WriteSequence();
    SavePicture(Path("still.png"), Solid(32, 18, kOpaqueBlue));
    ASSERT_EQ(symlink("still.png", Path("soft.png").c_str()), 0);
    ASSERT_EQ(link(Path("still.png").c_str(), Path("hard.png").c_str()), 0);
    RunOk({"--size", "32x18", "--frames", "2", "-o", "clip.mkv", "-q"});
    auto contents = [&] {
        std::vector<std::string> all;
        for (const std::string& f : FilesBelow(folder_.path())) all.push_back(f + ":" + ReadBytes(Path(f)));
        return all;
    };
    const std::vector<std::string> before = contents();
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"-i", "still.png", "-o", "still.png"}, "the output 'still.png' would be written over the input 'still.png'"},
        {{"-i", "still.png", "-o", "in/../still.png"}, "'in/../still.png' would be written over the input 'still.png'"},
        {{"-i", "still.png", "-o", "soft.png"}, "'soft.png' would be written over the input 'still.png'"},
        {{"-i", "hard.png", "-o", "still.png"}, "'still.png' would be written over the input 'hard.png'"},
        {{"-i", "clip.mkv", "-o", "./clip.mkv"}, "'./clip.mkv' would be written over the input 'clip.mkv'"},
        {{"-i", "in/shot_008.png", "-o", "in/shot_%03d.png", "--overwrite"},
         "('in/shot_008.png' is 'in/shot_008.png')"},
        {{"-i", "in/shot_%03d.png", "-o", "in/shot_%03d.png"}, "('in/shot_007.png' is 'in/shot_007.png')"},
        {{"--plugin", ZYLI_FOREIGN_MIXER_PATH, "-i", "clip.mkv", "-i", "hard.png", "-o", "soft.png"},
         "'soft.png' would be written over the input 'hard.png'"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Run(c.args);
        SCOPED_TRACE(Describe(c.args, r));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.said), std::string::npos);
        EXPECT_EQ(contents(), before);
    }
}

// A full disk (every file capped at a few kilobytes) fails every output kind
// with exit 6 and a message naming the file, and leaves nothing behind.
TEST_F(ZyliRender, FullDiskFailsTheRunAndLeavesNoFile) {
    const std::vector<std::string> before = FilesBelow(folder_.path());
    struct Case {
        const char* output;
        const char* said;
    } cases[] = {
        {"out.png", "cannot write 'out.png': File too large"},
        {"out.jpg", "cannot write 'out.jpg': File too large"},
        {"f_%02d.png", "cannot write 'f_01.png': File too large"},
        {"made/f_%02d.jpg", "cannot write 'made/f_01.jpg': File too large"},
        {"clip.mkv", "the video encoder (ffmpeg)"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> args = {"--size", "320x180", "--frames", "2", "-o", c.output};
        const ProcessResult r = Run(args, {}, 4096);
        SCOPED_TRACE(Describe(args, r));
        EXPECT_EQ(r.exitCode, 6);
        EXPECT_NE(r.err.find(c.said), std::string::npos);
        EXPECT_EQ(r.err.find("wrote"), std::string::npos);
        EXPECT_EQ(FilesBelow(folder_.path()), before);
    }
}

// An encoder that fails says why in its last lines; the message quotes those,
// not its whole stream of complaints.
TEST_F(ZyliRender, AFailingEncoderIsQuotedByItsLastSixLines) {
    mkdir(Path("loud").c_str(), 0777);
    WriteText(Path("loud/ffmpeg"), "#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8 9; do echo \"encoder line $i\" >&2; done\nexit 1\n");
    ASSERT_EQ(chmod(Path("loud/ffmpeg").c_str(), 0755), 0);
    const std::vector<std::string> args = {"--size", "64x36", "--frames", "2", "-o", "clip.mp4"};
    const ProcessResult r = Run(args, {"PATH=" + Path("loud") + ":" + std::getenv("PATH")});
    SCOPED_TRACE(Describe(args, r));
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_NE(r.err.find("the video encoder (ffmpeg)"), std::string::npos);
    EXPECT_NE(r.err.find("encoder line 4\nencoder line 5\nencoder line 6\nencoder line 7\nencoder line 8\nencoder line 9"),
              std::string::npos);
    EXPECT_EQ(r.err.find("encoder line 3"), std::string::npos);
    EXPECT_NE(access(Path("clip.mp4").c_str(), F_OK), 0);
}

// A run that fails or is stopped half-way leaves nothing under the output's
// name, nor its temporary file, nor the folders it made for them.
TEST_F(ZyliRender, FailedOrInterruptedRunsLeaveNoFileBehind) {
    WriteSequence();
    WriteText(Path("in/shot_008.png"), "broken in the middle");
    const std::vector<std::string> before = FilesBelow(folder_.path());
    for (const char* output : {"clip.mkv", "clip.mp4", "f_%02d.png", "made/clip.mkv", "made/deeper/f_%02d.png"}) {
        const std::vector<std::string> args = {"-i", "in/shot_%03d.png", "-o", output, "--fps", "10"};
        const ProcessResult r = Run(args);
        SCOPED_TRACE(Describe(args, r));
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find("shot_008.png"), std::string::npos);
        EXPECT_EQ(FilesBelow(folder_.path()), before);
    }

    // What a run killed outright (kill -9) left goes with the next run of the
    // same output; a running one's stays.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string stale = ".out.png.partial-" + std::to_string(gone);
    const std::string live = ".out.png.partial-" + std::to_string(getpid());
    WriteText(Path(stale), "cut");
    WriteText(Path(live), "being written");
    RunOk({"-i", "in/shot_%03d.png", "-o", "out.png", "--frames", "1"});
    EXPECT_EQ(access(Path(stale).c_str(), F_OK), -1) << stale << " stayed";
    EXPECT_EQ(ReadBytes(Path(live)), "being written");
    for (const std::string& f : {stale, live, std::string("out.png")}) std::remove(Path(f).c_str());

    // Stopped once the output is being written: Ctrl-C, or the terminal closed.
    for (const auto& stop : {std::make_pair(SIGINT, "long.mkv"), std::make_pair(SIGHUP, "new/deeper/long.mkv")}) {
        SCOPED_TRACE(stop.second);
        const std::vector<std::string> argv = ToolArgv({"-o", stop.second, "--size", "64x36", "--frames", "2000"});
        std::vector<char*> args = ArgvPointers(argv);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char here[4096];
        ASSERT_TRUE(getcwd(here, sizeof here));
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
        ASSERT_EQ(chdir(here), 0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        auto writing = [&] {
            for (const std::string& f : FilesBelow(folder_.path()))
                if (f.find("long.mkv.partial") != std::string::npos) return true;
            return false;
        };
        // Only a guard against a render that never starts: a loaded machine starts late.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (!writing() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(writing()) << "the render never started its output";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, stop.first);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(ExitCode(status), 130);
        EXPECT_EQ(FilesBelow(folder_.path()), before);
    }

    // A signal that arrives while the last frame renders (the only one of a
    // picture) aborts the run as at any other frame: a plug-in sends it from
    // inside that frame.
    for (const int stop : {SIGTERM, SIGINT})
        for (const std::vector<std::string>& output :
             {std::vector<std::string>{"-o", "one.png"}, {"-o", "clip.mkv", "--frames", "3"},
              {"-o", "made/f_%02d.png", "--frames", "3"}}) {
            std::vector<std::string> args = {"--plugin", ZYLI_FOREIGN_EFFECT_PATH, "--size", "32x18"};
            args.insert(args.end(), output.begin(), output.end());
            const std::string last = output.size() > 2 ? output[3] : "1";
            const ProcessResult r = Run(args, {"FOREIGN_SIGNAL_AT=" + std::to_string(stop) + " " + last});
            SCOPED_TRACE(Describe(args, r) + "\nsignal " + std::to_string(stop));
            EXPECT_EQ(r.exitCode, 130);
            EXPECT_NE(r.err.find("interrupted; no output written"), std::string::npos);
            EXPECT_EQ(FilesBelow(folder_.path()), before);
        }
}

// ---------------------------------------------------------------- clips and photos as people have them

// A JPEG of `picture` (straight, bottom-up) carrying EXIF orientation `orientation`.
std::string JpegWithOrientation(const host::Image& picture, int orientation) {
    std::vector<uint8_t> topDown(picture.rgba.size());
    const size_t row = size_t(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(&topDown[size_t(picture.height - 1 - y) * row], picture.Pixel(0, y), row);
    std::string jpeg;
    stbi_write_jpg_to_func([](void* to, void* data, int size) { static_cast<std::string*>(to)->append(static_cast<char*>(data), size_t(size)); },
                           &jpeg, picture.width, picture.height, 4, topDown.data(), 95);
    // APP1 "Exif", big-endian TIFF, one IFD entry: orientation (0x0112), SHORT.
    const char app1[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                         0, 1, 1, 0x12, 0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0, 0, 0, 0, 0};
    jpeg.insert(2, app1, sizeof app1);
    return jpeg;
}

class ZyliRenderClips : public ZyliRender {
protected:
    void Ffmpeg(std::vector<std::string> args) {
        args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
        const ProcessResult made = RunProgram(args, folder_.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // The pictures written to `folder`/f_1.png, f_2.png ... in order.
    std::vector<host::Image> Written(const std::string& folder) {
        std::vector<host::Image> pictures;
        for (const std::string& f : FilesBelow(Path(folder))) pictures.push_back(LoadPicture(Path(folder + "/" + f)));
        return pictures;
    }
};

const Rgba kRed{230, 30, 30, 255};
const Rgba kBlue{30, 30, 230, 255};
const Rgba kGreen{30, 200, 30, 255};

// What a clip holds that the output does not keep as it is is said: its
// sound (never written), its interlaced fields (made whole frames).
TEST_F(ZyliRenderClips, SoundAndInterlacingAreSaid) {
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=0.4", "-f", "lavfi", "-i", "sine=d=0.4", "-c:v", "ffv1",
            "-c:a", "flac", "sound.mkv"});
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=0.4", "-vf", "interlace", "-flags", "+ilme+ildct", "-c:v",
            "mpeg2video", "-b:v", "2M", "fields.mpg"});
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=0.4", "-c:v", "ffv1", "plain.mkv"});
    struct Case {
        const char* input;
        const char* said;  // empty: nothing
    } cases[] = {
        {"sound.mkv", "zyli-render: warning: 'sound.mkv' has sound, which is not written: the output is picture only\n"},
        {"fields.mpg", "zyli-render: warning: 'fields.mpg' is interlaced: its frames are deinterlaced (bwdif) as they "
                       "are read\n"},
        {"plain.mkv", ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> args = {"-i", c.input, "-o", "out.mkv", "--frames", "3"};
        const ProcessResult r = Run(args);
        SCOPED_TRACE(Describe(args, r));
        ASSERT_EQ(r.exitCode, 0);
        if (*c.said) EXPECT_NE(r.err.find(c.said), std::string::npos);
        else EXPECT_EQ(r.err.find("warning"), std::string::npos);
    }
}

// At a rate of its own a run's frame n shows what the clip shows at
// start + n / rate: the last picture begun by then (a 30 frames/s counter,
// its red the picture's number; Matroska rounds the times to milliseconds).
TEST_F(ZyliRenderClips, ResampledFramesShowThePictureBegunByTheirTime) {
    Ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=32x18:r=30:d=2,format=rgb24,geq=r='mod(N,256)':g=0:b=0", "-c:v",
            "ffv1", "count.mkv"});
    struct Case {
        const char* fps;
        const char* start;
    } cases[] = {{"12", "0"}, {"25", "0"}, {"75", "0"}, {"30", "0"}, {"12", "0.5"}};
    int run = 0;
    for (const Case& c : cases) {
        const std::string folder = "out" + std::to_string(run++);
        const std::vector<std::string> args = {"-i", "count.mkv", "-o", folder + "/f_%d.png", "--fps", c.fps,
                                               "--start", c.start, "--frames", "8", "--set", "Mix=0"};
        SCOPED_TRACE(Describe(args, ProcessResult()));
        RunOk(args);
        const std::vector<host::Image> written = Written(folder);
        ASSERT_EQ(written.size(), 8u);
        std::vector<int> shown, expected;
        for (int n = 0; n < 8; ++n) {
            shown.push_back(PixelAt(written[size_t(n)], 16, 9)[0]);
            // In whole thirtieths: no rounding of the test's own.
            expected.push_back(int(std::round(std::stod(c.start) * 30)) + n * 30 * 100 / int(std::stod(c.fps) * 100));
        }
        EXPECT_EQ(shown, expected);
    }
}

// Timestamps that start late count from the first frame; a start at or past
// the last frame shows the last picture, as a render past the end does.
TEST_F(ZyliRenderClips, VideoTimeCountsFromItsFirstFrame) {
    const std::string sequence = WriteSequence();
    RunOk({"-i", sequence, "-o", "clip.mkv", "--fps", "10", "--set", "Mix=0"});
    Ffmpeg({"-i", "clip.mkv", "-c", "copy", "-output_ts_offset", "10", "late.mkv"});

    struct Case {
        std::vector<std::string> args;
        std::vector<int> pictures;  // index into kSequence, per frame written
    } cases[] = {
        {{"-i", "late.mkv"}, {0, 1, 2}},
        {{"-i", "clip.mkv", "--start", "0.29"}, {2}},
        {{"-i", "clip.mkv", "--start", "10", "--frames", "2"}, {2, 2}},
        {{"-i", "late.mkv", "--start", "0.1", "--frames", "3"}, {1, 2, 2}},
    };
    int run = 0;
    for (const Case& k : cases) {
        const std::string folder = "out" + std::to_string(run++);
        std::vector<std::string> args = k.args;
        args.insert(args.end(), {"-o", folder + "/f_%d.png", "--set", "Mix=0"});
        SCOPED_TRACE(Describe(args, ProcessResult()));
        RunOk(args);
        const std::vector<host::Image> written = Written(folder);
        ASSERT_EQ(written.size(), k.pictures.size());
        for (size_t i = 0; i < written.size(); ++i)
            ExpectNear(PixelAt(written[i], 16, 9), kSequence[k.pictures[i]], RoundTripTolerance(192, 2),
                       "frame " + std::to_string(i));
    }
}

// An .mp4 cut short with its index at the front declares more frames than it
// holds: the render gives those it holds and says so.
TEST_F(ZyliRenderClips, CutVideoGivesItsDecodableFramesWithAWarning) {
    // Every frame a key frame, so the first half of the file decodes.
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=32x18:r=10:d=3", "-c:v", "libx264", "-g", "1", "-movflags", "+faststart",
            "full.mp4"});
    const std::string full = ReadBytes(Path("full.mp4"));
    WriteText(Path("cut.mp4"), full.substr(0, full.size() / 2));
    const ProcessResult counted = RunProgram({"ffprobe", "-v", "quiet", "-count_frames", "-select_streams", "v:0",
                                              "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", "cut.mp4"},
                                             folder_.path());
    const int decodable = std::atoi(counted.out.c_str());
    ASSERT_GT(decodable, 0) << counted.out << counted.err;
    ASSERT_LT(decodable, 30);

    const std::vector<std::string> args = {"-i", "cut.mp4", "-o", "cut/f_%02d.png", "--set", "Mix=0"};
    const ProcessResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << Describe(args, r);
    EXPECT_EQ(FilesBelow(Path("cut")).size(), size_t(decodable));
    EXPECT_NE(r.err.find("warning: 'cut.mp4' has " + std::to_string(decodable) +
                         " decodable frames where its length promises 30"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("wrote 'cut/f_%02d.png': " + std::to_string(decodable) + " frames"), std::string::npos)
        << r.err;

    // Started past its last decodable frame (where its index says it goes
    // on): the last picture that decodes, as a start past the end shows.
    RunOk({"-i", "cut.mp4", "-o", "late.png", "--start", "2.5", "--set", "Mix=0"});
    char last[32];
    std::snprintf(last, sizeof last, "cut/f_%02d.png", decodable);
    EXPECT_EQ(ReadBytes(Path("late.png")), ReadBytes(Path(last))) << "as " << last;
}

// What a viewer shows is what the effect gets: EXIF orientation of a photo,
// pixel aspect of an anamorphic clip, alpha of a VP9 clip.
TEST_F(ZyliRenderClips, PicturesKeepTheShapeAndAlphaTheyAreShownWith) {
    // Stored: red left half, blue right half, 32x16.
    host::Image halves = Solid(32, 16, kRed);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            for (int c = 0; c < 4; ++c) halves.Pixel(x, y)[c] = uint8_t(kBlue[size_t(c)]);
    struct Case {
        int orientation;
        int width, height;
        Rgba left, right, top, bottom;  // at the middle of each edge
    } cases[] = {
        {1, 32, 16, kRed, kBlue, {}, {}},
        {3, 32, 16, kBlue, kRed, {}, {}},  // upside down
        {6, 16, 32, {}, {}, kRed, kBlue},  // a quarter turn clockwise: the left edge goes to the top
        {8, 16, 32, {}, {}, kBlue, kRed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("orientation " + std::to_string(k.orientation));
        WriteText(Path("photo.jpg"), JpegWithOrientation(halves, k.orientation));
        RunOk({"-i", "photo.jpg", "-o", "photo.png", "--set", "Mix=0"});
        const host::Image out = LoadPicture(Path("photo.png"));
        ASSERT_EQ(out.width, k.width);
        ASSERT_EQ(out.height, k.height);
        if (k.width > k.height) {
            ExpectNear(PixelAt(out, 3, 8), k.left, 16, "left");
            ExpectNear(PixelAt(out, 28, 8), k.right, 16, "right");
        } else {
            ExpectNear(PixelAt(out, 8, 28), k.top, 16, "top");
            ExpectNear(PixelAt(out, 8, 3), k.bottom, 16, "bottom");
        }
    }

    // 32x16 stored with pixels twice as wide as tall: shown 64x16.
    SavePicture(Path("halves.png"), halves);
    Ffmpeg({"-i", "halves.png", "-vf", "setsar=2", "-c:v", "ffv1", "wide.mkv"});
    RunOk({"-i", "wide.mkv", "-o", "wide.png", "--set", "Mix=0"});
    const host::Image wide = LoadPicture(Path("wide.png"));
    ASSERT_EQ(wide.width, 64);
    ASSERT_EQ(wide.height, 16);
    ExpectNear(PixelAt(wide, 24, 8), kRed, 2, "left of the middle");
    ExpectNear(PixelAt(wide, 40, 8), kBlue, 2, "right of the middle");

    // A clip's rows keep their order: red above, blue below.
    host::Image above = Solid(32, 16, kBlue);
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c) above.Pixel(x, y)[c] = uint8_t(kRed[size_t(c)]);
    SavePicture(Path("above.png"), above);
    Ffmpeg({"-i", "above.png", "-c:v", "ffv1", "above.mkv"});
    RunOk({"-i", "above.mkv", "-o", "above-out.png", "--set", "Mix=0"});
    const host::Image upright = LoadPicture(Path("above-out.png"));
    ExpectNear(PixelAt(upright, 16, 13), kRed, 2, "the clip's upper half");
    ExpectNear(PixelAt(upright, 16, 2), kBlue, 2, "the clip's lower half");

    // VP9 keeps alpha in a side plane that only libvpx decodes.
    SavePicture(Path("half.png"), Solid(32, 16, kHalfOrange));
    Ffmpeg({"-loop", "1", "-framerate", "10", "-i", "half.png", "-t", "0.2", "-c:v", "libvpx-vp9", "-pix_fmt",
            "yuva420p", "half.webm"});
    RunOk({"-i", "half.webm", "-o", "half_out.png", "--set", "Mix=0"});
    ExpectNear(PixelAt(LoadPicture(Path("half_out.png")), 16, 8), kHalfOrange, 12, "VP9 with alpha");
}

// --size of another shape: letterbox by default, or crop, or stretch.
TEST_F(ZyliRenderClips, FitKeepsTheShapeUnlessToldToStretch) {
    const Rgba bands[3] = {kRed, kGreen, kBlue};
    SavePicture(Path("wide.png"), Bands(48, 16, bands));
    struct Case {
        std::vector<std::string> fit;
        Rgba left, middle, top;  // (1, 8), (8, 8), (8, 14) of 16x16
    } cases[] = {
        {{}, kRed, kGreen, kTransparent},
        {{"--fit", "letterbox"}, kRed, kGreen, kTransparent},
        {{"--fit", "crop"}, kGreen, kGreen, kGreen},
        {{"--fit", "stretch"}, kRed, kGreen, kGreen},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {"-i", "wide.png", "-o", "fit.png", "--size", "16x16", "--set", "Mix=0"};
        args.insert(args.end(), k.fit.begin(), k.fit.end());
        SCOPED_TRACE(Describe(args, ProcessResult()));
        RunOk(args);
        const host::Image out = LoadPicture(Path("fit.png"));
        ExpectNear(PixelAt(out, 1, 8), k.left, 2, "left");
        ExpectNear(PixelAt(out, 8, 8), k.middle, 2, "middle");
        ExpectNear(PixelAt(out, 8, 14), k.top, 2, "top");
    }
}

// A name that exists is that file; %% writes a %; a name as long as the
// file system takes (255 bytes) is written, its hidden temporary cut short;
// a sequence does not mix with older pictures it would not replace.
TEST_F(ZyliRenderClips, NamesAndOlderSequences) {
    SavePicture(Path("100%.png"), Solid(16, 16, kBlue));
    RunOk({"-i", "100%.png", "-o", "50%%.png", "--set", "Mix=0"});
    ExpectNear(PixelAt(LoadPicture(Path("50%.png")), 8, 8), kBlue, 1, "50%.png");
    for (const char* extension : {".png", ".mkv"}) {
        const std::string longest = std::string(255 - 4, 'n') + extension;
        RunOk({"-i", "100%.png", "-o", longest, "--frames", "2"});
        const std::vector<std::string> files = FilesBelow(folder_.path());
        EXPECT_NE(std::find(files.begin(), files.end(), longest), files.end()) << extension;
        for (const std::string& f : files) EXPECT_EQ(f.find(".partial"), std::string::npos) << f << " left behind";
        std::remove(Path(longest).c_str());
    }
    Ffmpeg({"-i", "100%.png", "-c:v", "ffv1", "file:clip%d.mkv"});
    RunOk({"-i", "clip%d.mkv", "-o", "p%%_%d.png", "--frames", "2", "--set", "Mix=0"});
    ExpectNear(PixelAt(LoadPicture(Path("p%_2.png")), 8, 8), kBlue, 1, "p%_2.png");

    mkdir(Path("seq").c_str(), 0777);
    for (int i = 1; i <= 6; ++i) WriteText(Path("seq/f_000" + std::to_string(i) + ".png"), "old");
    const std::vector<std::string> before = FilesBelow(folder_.path());
    const std::vector<std::string> args = {"-i", "100%.png", "-o", "seq/f_%04d.png", "--frames", "3"};
    const ProcessResult refused = Run(args);
    EXPECT_EQ(refused.exitCode, 6) << Describe(args, refused);
    for (const char* said : {"3 older pictures", "seq/f_0004.png, seq/f_0005.png, seq/f_0006.png", "--overwrite"})
        EXPECT_NE(refused.err.find(said), std::string::npos) << said << "\n" << refused.err;
    EXPECT_EQ(FilesBelow(folder_.path()), before);
    EXPECT_EQ(ReadBytes(Path("seq/f_0001.png")), "old");

    std::vector<std::string> overwrite = args;
    overwrite.push_back("--overwrite");
    RunOk(overwrite);
    EXPECT_EQ(FilesBelow(Path("seq")), (std::vector<std::string>{"f_0001.png", "f_0002.png", "f_0003.png"}));
    EXPECT_NE(ReadBytes(Path("seq/f_0003.png")), "old");
}

// Decimal NTSC rates are the 1001 fractions; other decimals stay as written.
TEST_F(ZyliRenderClips, FrameRatesAsPeopleWriteThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"29.97", "30000/1001"}, {"23.976", "24000/1001"}, {"59.94", "60000/1001"}, {"12.5", "25/2"}, {"25", "25/1"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.first);
        const std::vector<std::string> args = {"-o", "rate.mov", "--size", "16x16", "--frames", "2", "--fps", k.first,
                                               "--quiet"};
        const ProcessResult r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << Describe(args, r);
        EXPECT_EQ(r.err, "") << "--quiet: no summary";
        const ProcessResult probe = RunProgram(
            {"ffprobe", "-v", "error", "-show_entries", "stream=r_frame_rate", "-of", "csv=p=0", "rate.mov"},
            folder_.path());
        EXPECT_EQ(probe.out, std::string(k.second) + "\n");
    }
}

// ---------------------------------------------------------------- terminal and help

// What the tool writes to a terminal: run under a pseudo-terminal.
std::string RunOnTerminal(const std::vector<std::string>& argv, const std::string& folder, int* exitCode) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> args = ArgvPointers(argv);
        execv(args[0], args.data());
        _exit(127);
    }
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    *exitCode = ExitCode(status);
    return text;
}

TEST_F(ZyliRender, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    int exitCode = -1;
    const std::string shown =
        RunOnTerminal(ToolArgv({"-o", "a.mkv", "--size", "64x36", "--frames", "3"}), folder_.path(), &exitCode);
    EXPECT_EQ(exitCode, 0) << shown;
    EXPECT_NE(shown.find("3/3 frames"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" fps"), std::string::npos) << shown;
    EXPECT_NE(shown.find("left"), std::string::npos) << "time left while running: " << shown;
    EXPECT_NE(shown.find("\nzyli-render: wrote 'a.mkv': 3 frames, 64x36, 0.10 s at 30 fps; rendered in "),
              std::string::npos)
        << "the summary on a line of its own after the bar: " << shown;

    const std::string quiet = RunOnTerminal(ToolArgv({"-o", "b.mkv", "--size", "64x36", "--frames", "3", "--quiet"}),
                                            folder_.path(), &exitCode);
    EXPECT_EQ(exitCode, 0) << quiet;
    EXPECT_EQ(quiet, "");

    const std::string single =
        RunOnTerminal(ToolArgv({"-o", "c.png", "--size", "64x36"}), folder_.path(), &exitCode);
    EXPECT_EQ(exitCode, 0) << single;
    EXPECT_TRUE(std::regex_match(single, std::regex("zyli-render: wrote 'c.png': 1 frame, 64x36, [^\r\n]*\r\n")))
        << "one frame: no bar, only the summary: " << single;
}

// --help names every option the tool takes, and the parser takes every option
// --help names.
TEST_F(ZyliRender, HelpMatchesTheOptionsAccepted) {
    const ProcessResult help = Run({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");

    // A valid value for every option that takes one.
    const std::vector<std::pair<std::string, std::string>> options = {
        {"--input", "still.png"}, {"--output", "x.png"}, {"--plugin", ZYLI_PLUGIN_PATH}, {"--set", "Frame=0.2"},
        {"--preset", "look.preset"}, {"--list", ""}, {"--size", "64x36"}, {"--fit", "crop"},
        {"--fps", "30000/1001"}, {"--frames", "2"}, {"--duration", "1.5"}, {"--start", "0.5"}, {"--bpm", "128"}, {"--max-megapixels", "300"}, {"--max-memory", "8"},
        {"--side-by-side", ""}, {"--background", "101018"}, {"--wall-clock", ""}, {"--strict", ""},
        {"--overwrite", ""}, {"--quiet", ""}, {"--version", ""}, {"--help", ""},
    };
    std::set<std::string> known;
    for (const auto& option : options) {
        known.insert(option.first);
        EXPECT_NE(help.out.find(" " + option.first + " "), std::string::npos) << option.first << " is not in --help";
    }
    for (const char* shortName : {"-i, --input", "-o, --output", "-q, --quiet", "-h, --help"})
        EXPECT_NE(help.out.find(shortName), std::string::npos) << shortName;

    const std::regex optionName("(^|\\s)(--[a-z][a-z-]+)");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), optionName); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[2];
        EXPECT_TRUE(known.count(name)) << "--help names " << name << ", which this test does not know";
    }
    // Each one parses: --list runs after the whole command line is read (and
    // refuses an output, which it would not write).
    for (const auto& option : options) {
        if (option.first == "--help" || option.first == "--version" || option.first == "--output") continue;
        std::vector<std::string> args = {"--list", option.first};
        if (!option.second.empty()) args.push_back(option.second);
        const ProcessResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << Describe(args, r);
    }

    for (const char* line : {"0  done", "2  bad command line", "3  input", "4  the library", "5  no OpenGL",
                             "6  output", "130 interrupted", "premultiplied", "FX_DEMO_CLOCK", "letterbox", "EXIF",
                             "%% is a literal %", "summary line", "twice the\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;

    const ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("zyli-render [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << version.out;
    EXPECT_EQ(version.err, "");
}

}  // namespace

// ---------------------------------------------------------------- zyli-live

#if defined(ZYLI_LIVE_PATH)

// An Xvfb server of this test's own, on a display number spread by the test
// process's id: two servers never race for one (Xvfb's lock refuses a number
// in use, and the next is tried), and a number is not taken again just as
// another run's server on it shuts down (which unlinks its socket by name, so
// a server that had just taken the number would lose its clients). Xvfb
// writes the number to a pipe once it accepts clients (-displayfd). It never
// resets (-noreset): by default a server resets when its last client leaves
// and refuses the clients that come meanwhile, as the next run of a test may.
class VirtualDisplay {
public:
    VirtualDisplay() {
        static unsigned made = 0;  // a process running several tests moves on too
        for (int attempt = 0; attempt < 32 && display_.empty(); ++attempt) {
            const unsigned spread = unsigned(getpid()) * 131u + (made * 32u + unsigned(attempt)) * 7919u;
            Start(1000 + int(spread % 58000u));
        }
        ++made;
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when Xvfb could not start.
    const std::string& name() const { return display_; }

private:
    // One try at display `number`; a number taken makes Xvfb exit without writing it.
    void Start(int number) {
        int ready[2];
        if (pipe(ready) != 0) return;
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> argv = {"Xvfb", ":" + std::to_string(number), "-displayfd", fd, "-nolisten", "tcp",
                                         "-noreset", "-screen", "0", "1024x768x24"};
        std::vector<char*> args = ArgvPointers(argv);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        std::string written;
        char c;
        while (spawned == 0 && read(ready[0], &c, 1) == 1 && c != '\n') written += c;
        close(ready[0]);
        if (spawned != 0) return;
        if (written == std::to_string(number)) {
            pid_ = pid;
            display_ = ":" + written;
            return;
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    pid_t pid_ = -1;
    std::string display_;
};

// zyli-live under a virtual display (GLX on llvmpipe), as a desktop runs it,
// checked against zyli-render in the same folder.
class ZyliLive : public ZyliRender {
protected:
    void SetUp() override {
        ZyliRender::SetUp();
        ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    }

    ProcessResult Live(const std::vector<std::string>& args, std::vector<std::string> env = {},
                       rlim_t maxFileBytes = 0) {
        std::vector<std::string> argv = {ZYLI_LIVE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        env.insert(env.begin(), {"DISPLAY=" + display_.name(), "WAYLAND_DISPLAY="});
        return RunProgram(argv, folder_.path(), env, maxFileBytes);
    }
    // zyli-live run with `args` while `typist`, shell commands run in the
    // test's folder on the virtual display, acts on its window; the typist's
    // exit code goes to *typistExit.
    ProcessResult LiveWithTypist(const std::string& typist, const std::vector<std::string>& args, int* typistExit) {
        const std::vector<std::string> command = {"sh", "-c", "cd '" + folder_.path() + "' && " + typist};
        std::vector<char*> argv = ArgvPointers(command);
        const std::vector<std::string> display = {"DISPLAY=" + display_.name()};
        std::vector<char*> env = Environment(display);  // points into `display`
        pid_t pid = -1;
        *typistExit = -1;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return {};
        const ProcessResult r = Live(args);
        int status = 0;
        waitpid(pid, &status, 0);
        *typistExit = ExitCode(status);
        return r;
    }
    ProcessResult LiveOk(const std::vector<std::string>& args) {
        const ProcessResult r = Live(args);
        EXPECT_EQ(r.exitCode, 0) << Describe(args, r);
        return r;
    }
    void ExpectSamePicture(const std::string& live, const std::string& render) {
        EXPECT_LE(LargestDifference(LoadPicture(Path(live)), LoadPicture(Path(render))), 1) << live << " / " << render;
    }

    VirtualDisplay display_;
};

TEST_F(ZyliLive, ScriptedRunShowsWhatZyliRenderWrites) {
    const std::vector<std::string> common = {"--size", "160x90", "--frames", "4"};
    const std::vector<std::vector<std::string>> looks = {
        {},
        {"--set", "Glow=0.9", "--set", "Material=Water", "--set", "Studio_3D=1"},
        {"--background", "203040", "--set", "Frame=0.3"},
    };
    for (size_t i = 0; i < looks.size(); ++i) {
        const std::string n = std::to_string(i);
        std::vector<std::string> live = common, render = common;
        live.insert(live.end(), looks[i].begin(), looks[i].end());
        render.insert(render.end(), looks[i].begin(), looks[i].end());
        live.insert(live.end(), {"--screenshot", "live" + n + ".png"});
        render.insert(render.end(), {"-o", "render" + n + ".png"});
        // Quiet unless asked: nothing on standard output.
        EXPECT_EQ(LiveOk(live).out, "");
        RunOk(render);
        ExpectSamePicture("live" + n + ".png", "render" + n + ".png");
    }
    EXPECT_GT(LargestDifference(LoadPicture(Path("live0.png")), LoadPicture(Path("live1.png"))), 8)
        << "the settings reach the plug-in";

    // Bypassed for a frame (the input shown at its own, smaller size) and
    // back: the plug-in's frame again, read at the show's size.
    SavePicture(Path("small.png"), Solid(32, 18, kOpaqueBlue));
    WriteText(Path("bypass.txt"), "1 switch bypass\n2 switch bypass\n");
    const std::vector<std::string> small = {"-i", "small.png", "--size", "64x36", "--frames", "4"};
    std::vector<std::string> bypassed = small, rendered = small;
    bypassed.insert(bypassed.end(), {"--script", "bypass.txt", "--screenshot", "back.png"});
    rendered.insert(rendered.end(), {"-o", "unbypassed.png"});
    LiveOk(bypassed);
    RunOk(rendered);
    ExpectSamePicture("back.png", "unbypassed.png");
}

// Slider moves from a script reach the plug-in; the look they make, saved as
// a preset, renders the same in zyli-live and in zyli-render --preset.
TEST_F(ZyliLive, ScriptMovesControlsAndItsPresetRendersTheSameOffline) {
    WriteText(Path("moves.txt"),
              "# two controls, then keep the look\n"
              "1 set Glow=0.75\n"
              "2 set material=water\n"
              "3 save-preset look.preset\n");
    const ProcessResult moved = LiveOk({"--size", "160x90", "--frames", "4", "--script", "moves.txt"});
    EXPECT_NE(moved.out.find("frame 1: Glow=0.75 -> the plug-in reports 0.75"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("frame 2: material=water -> the plug-in reports 5"), std::string::npos) << moved.out;
    const std::string preset = ReadBytes(Path("look.preset"));
    for (const char* line : {"\nGlow=0.75\n", "\nMaterial=Water\n", "\nFrame=0.12\n", "\nScope=Full Frame\n"})
        EXPECT_NE(preset.find(line), std::string::npos) << line << " in\n" << preset;

    LiveOk({"--size", "160x90", "--frames", "3", "--preset", "look.preset", "--screenshot", "live.png"});
    RunOk({"--size", "160x90", "--frames", "3", "--preset", "look.preset", "-o", "render.png"});
    RunOk({"--size", "160x90", "--frames", "3", "--set", "Glow=0.75", "--set", "Material=Water", "-o", "set.png"});
    ExpectSamePicture("live.png", "render.png");
    ExpectSamePicture("render.png", "set.png");
}

// The controls come from the plug-in's own answers, for any effect.
TEST_F(ZyliLive, PanelIsBuiltFromThePlugin) {
    const ProcessResult r =
        LiveOk({"--plugin", ZYLI_PROBE_PLUGIN_PATH, "--size", "64x36", "--frames", "1", "--print-panel"});
    std::string error;
    std::unique_ptr<host::Plugin> probe = host::Plugin::Load(ZYLI_PROBE_PLUGIN_PATH, &error);
    ASSERT_TRUE(probe) << error;
    ASSERT_TRUE(probe->Initialise());
    std::string expected;
    for (uint32_t i = 0; i < probe->ParameterCount(); ++i) {
        const uint32_t type = probe->ParameterType(i);
        std::string range;
        if (type == ffgl::kTypeOption) {
            for (uint32_t e = 0; e < probe->ElementCount(i); ++e)
                range += (e ? " | " : "") + std::string(probe->ElementName(i, e));
        } else {
            char text[64];
            std::snprintf(text, sizeof text, "%g .. %g", probe->ParameterRangeOf(i)->min, probe->ParameterRangeOf(i)->max);
            range = text;
        }
        const std::string shown = probe->ParameterDisplayName(i).value_or("");
        expected += std::string("panel: ") + (type == ffgl::kTypeOption ? "list" : "slider") + " '" +
                    (shown.empty() ? probe->ParameterName(i) : shown) + "' " + range + "\n";
    }
    probe->Deinitialise();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.out, expected);
}

TEST_F(ZyliLive, BadSetupsSayWhyAndExitCleanly) {
    struct Case {
        const char* what;
        bool display;
        std::vector<std::string> args, env;
        int exitCode;
        const char* said;
    } cases[] = {
        {"no display", false, {}, {"DISPLAY=", "WAYLAND_DISPLAY="}, 5, "no display to open a window on"},
        {"no GL 4.1", true, {}, {"MESA_GL_VERSION_OVERRIDE=3.3"}, 5, "no OpenGL 4.1 core context"},
        {"missing camera", true, {"-i", "/dev/video97"}, {}, 3, "no camera at /dev/video97"},
        {"plug-in fails to instantiate", true, {}, {"MESA_GL_VERSION_OVERRIDE=4.1", "MESA_GLSL_VERSION_OVERRIDE=330"},
         4, "cannot be instantiated"},
        {"unknown parameter", true, {"--set", "Frme=0.2"}, {}, 2, "unknown parameter 'Frme'"},
        {"script that is a device", true, {"--script", "/dev/zero"}, {}, 2,
         "the script '/dev/zero' is not a regular file"},
        {"window shot over the input", true, {"-i", "in.png", "--window-shot", "./in.png"}, {}, 2,
         "'./in.png' would be written over the input 'in.png'"},
        {"a script's unknown key", true, {"--script", "bad-keys.txt"}, {}, 2, "bad-keys.txt line 2: no key 'x'"},
        {"a preset's fault", true, {"--preset", "marked.preset"}, {}, 2,
         "preset 'marked.preset' line 2: unknown parameter 'Frme'"},
        {"recording into a picture", true, {"--record", "take.gif"}, {}, 2,
         "--record needs a video name (.mp4, .mov or .mkv), not 'take.gif'"},
        {"recording into a folder", true, {"--record", "takes.mkv"}, {}, 2,
         "--record names the folder 'takes.mkv'"},
        // Sizes that cannot fit in memory, refused before anything that large is made.
        {"a size beyond --max-memory", true, {"--size", "1920x1080", "--max-memory", "0.5"}, {}, 2,
         "a 1920x1080 render needs about 624 MB of memory, more than --max-memory's 500 MB: give a smaller --size or "
         "a larger --max-memory"},
        {"an FFV1 take's encoder counted", true, {"--size", "640x360", "--record", "take.mkv", "--max-memory", "0.2"}, {}, 2,
         "a 640x360 render needs about 233 MB"},
        {"no memory at all", true, {"--max-memory", "0"}, {}, 2, "--max-memory takes gigabytes from 0.01 to 1e6"},
    };
    SavePicture(Path("in.png"), Solid(32, 18, kOpaqueBlue));
    ASSERT_EQ(mkdir(Path("takes.mkv").c_str(), 0755), 0);
    WriteText(Path("marked.preset"), "\xEF\xBB\xBF" "Frame=0.2\nFrme=0.3\n");
    WriteText(Path("bad-keys.txt"), "1 key s\n5 key x\n");
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "1", "--screenshot", "shot.png"});
        if (std::find(args.begin(), args.end(), "--size") == args.end()) args.insert(args.end(), {"--size", "64x36"});
        ProcessResult r;
        if (c.display) {
            r = Live(args, c.env);
        } else {
            std::vector<std::string> argv = {ZYLI_LIVE_PATH};
            argv.insert(argv.end(), args.begin(), args.end());
            r = RunProgram(argv, folder_.path(), c.env);
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << Describe(args, r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(access(Path("shot.png").c_str(), F_OK), -1) << c.what << ": no picture from a failed run";
    }
    // The same size with an H.264 take fits the same limit.
    const ProcessResult fits = Live({"--size", "640x360", "--max-memory", "0.2", "--frames", "1"});
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
}

// S writes what the window shows when it is pressed (the frame before), as
// zyli-render writes that frame; before the first frame there is nothing to
// write. F goes full screen on the virtual display and back, and the frames
// go on unchanged.
TEST_F(ZyliLive, StillAndFullScreenKeys) {
    struct Case {
        const char* what;
        const char* script;
        const char* said;
        int windowWidth, windowHeight;
        int stillOfFrames;  // 0: no still
    } cases[] = {
        {"S before any frame, F, then S", "0 key s\n1 key f\n3 key s\n", "full screen on ", 1024, 768, 3},
        {"F twice", "1 key f\n2 key f\n", "windowed\n", 1280, 720, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : FilesBelow(folder_.path()))
            if (f.rfind("zyli-live-still-", 0) == 0) std::remove(Path(f).c_str());
        WriteText(Path("keys.txt"), c.script);
        const ProcessResult r = LiveOk({"--size", "160x90", "--frames", "4", "--script", "keys.txt", "--screenshot",
                                        "live.png", "--window-shot", "window.png"});
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        RunOk({"--size", "160x90", "--frames", "4", "-o", "render.png"});
        ExpectSamePicture("live.png", "render.png");
        const host::Image window = LoadPicture(Path("window.png"));
        EXPECT_EQ(window.width, c.windowWidth);
        EXPECT_EQ(window.height, c.windowHeight);

        std::vector<std::string> stills;
        for (const std::string& f : FilesBelow(folder_.path()))
            if (f.rfind("zyli-live-still-", 0) == 0) stills.push_back(f);
        if (c.stillOfFrames == 0) {
            EXPECT_TRUE(stills.empty());
            continue;
        }
        EXPECT_NE(r.out.find("no still: no frame shown yet"), std::string::npos) << r.out;
        ASSERT_EQ(stills.size(), 1u) << "one still, and none of nothing";
        RunOk({"--size", "160x90", "--frames", std::to_string(c.stillOfFrames), "-o", "still_render.png"});
        ExpectSamePicture(stills[0], "still_render.png");
    }
}

// R records through zyli-render's writers; the file is finished however the
// recording ends, with every frame from the key on.
TEST_F(ZyliLive, RecordingIsFinishedWhenTheWindowCloses) {
    struct Case {
        const char* what;
        const char* script;
        int frames;
        int recorded;
    } cases[] = {
        {"the run ends", "1 key r\n", 5, 4},
        {"Esc closes the window", "1 key r\n3 key esc\n", 8, 3},
        {"R again", "1 key r\n3 key r\n", 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(Path("keys.txt"), c.script);
        std::remove(Path("rec.mkv").c_str());
        const ProcessResult r = LiveOk({"--size", "160x90", "--frames", std::to_string(c.frames), "--script",
                                        "keys.txt", "--record", "rec.mkv"});
        EXPECT_NE(r.out.find("recorded rec.mkv"), std::string::npos) << r.out;
        for (const std::string& f : FilesBelow(folder_.path()))
            EXPECT_EQ(f.find(".partial"), std::string::npos) << f << " left behind";
        const ProcessResult probe =
            RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1", "rec.mkv"},
                       folder_.path());
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_EQ(probe.out, "codec_name=ffv1\nwidth=160\nheight=90\nnb_read_frames=" + std::to_string(c.recorded) + "\n");
    }

    // The last frame of the first case, lossless, is zyli-render's last frame.
    WriteText(Path("keys.txt"), "1 key r\n");
    LiveOk({"--size", "160x90", "--frames", "5", "--script", "keys.txt", "--record", "last.mkv"});
    const ProcessResult last = RunProgram(
        {"ffmpeg", "-v", "error", "-i", "last.mkv", "-vf", "select=eq(n\\,3)", "-frames:v", "1", "last.png"},
        folder_.path());
    ASSERT_EQ(last.exitCode, 0) << last.err;
    RunOk({"--size", "160x90", "--frames", "5", "-o", "render.png"});
    ExpectSamePicture("last.png", "render.png");
}

// A full disk (every file capped at a few kilobytes) under R and S: the
// recording stops with a message on standard error (the panel shows the same
// line), its file is removed, no cut still is left, and the live picture goes
// on to the run's end (no death by a broken pipe to the encoder).
TEST_F(ZyliLive, FullDiskStopsTheRecordingAndTheStillButNotThePicture) {
    WriteText(Path("keys.txt"), "1 key r\n2 key s\n");
    const std::vector<std::string> args = {"--size", "160x90", "--frames", "40", "--script", "keys.txt",
                                           "--record", "rec.mkv"};
    const ProcessResult r = Live(args, {}, 4096);
    SCOPED_TRACE(Describe(args, r));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("zyli-live: recording to rec.mkv stopped, its file removed: "), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("zyli-live: no still: cannot write 'zyli-live-still-[^']*\\.png': "
                                                    "File too large")));
    EXPECT_EQ(FilesBelow(folder_.path()), std::vector<std::string>{"keys.txt"});
}

// The side-by-side switch ticked or unticked during a take: the take keeps
// the layout, and so the size, it started with to its end (the window shows
// the switch at once), and every frame decodes.
TEST_F(ZyliLive, RecordingKeepsItsLayoutWhenSideBySideFlips) {
    struct Case {
        const char* what;
        const char* script;
        int width;
    } cases[] = {
        {"ticked during the take", "1 key r\n3 switch side-by-side\n7 key r\n", 64},
        {"unticked during the take", "0 switch side-by-side\n1 key r\n3 switch side-by-side\n7 key r\n", 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(Path("take.mkv").c_str());
        WriteText(Path("keys.txt"), c.script);
        const std::vector<std::string> args = {"--size", "64x36", "--frames", "9", "--script", "keys.txt",
                                               "--record", "take.mkv"};
        const ProcessResult r = Live(args);
        ASSERT_EQ(r.exitCode, 0) << Describe(args, r);
        EXPECT_NE(r.out.find("recorded take.mkv"), std::string::npos) << r.out << r.err;
        const ProcessResult probe = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                                "-show_entries", "stream=width,height,nb_read_frames", "-of",
                                                "default=noprint_wrappers=1", "take.mkv"},
                                               folder_.path());
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_EQ(probe.out, "width=" + std::to_string(c.width) + "\nheight=36\nnb_read_frames=6\n");
        const ProcessResult decoded =
            RunProgram({"ffmpeg", "-v", "error", "-i", "take.mkv", "-f", "null", "-"}, folder_.path());
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.err, "") << "every frame decodes";
    }
}

// --fps sets the fixed clock (the probe shows the bar phase the frame's time
// gives) and the rate a take is written at.
TEST_F(ZyliLive, FpsSetsTheClockAndTheTakesRate) {
    const std::vector<std::string> look = {"--plugin", ZYLI_PROBE_PLUGIN_PATH, "--set", "Probe=Beat", "--size",
                                           "32x18", "--fps", "12", "--frames", "5"};
    WriteText(Path("keys.txt"), "0 key r\n");
    std::vector<std::string> live = look;
    live.insert(live.end(), {"--script", "keys.txt", "--record", "take.mkv", "--screenshot", "live.png"});
    LiveOk(live);
    std::vector<std::string> render = look;
    render.insert(render.end(), {"-o", "render.png"});
    RunOk(render);
    ExpectSamePicture("live.png", "render.png");
    // Frame 4 at 12 fps: a third of a second, a sixth of a bar at 120 bpm.
    EXPECT_NEAR(PixelAt(LoadPicture(Path("live.png")), 16, 9)[1], 255.0 / 6.0, 1.5);

    const ProcessResult probe = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                            "-show_entries", "stream=r_frame_rate,nb_read_frames", "-of",
                                            "default=noprint_wrappers=1", "take.mkv"},
                                           folder_.path());
    EXPECT_EQ(probe.out, "r_frame_rate=12/1\nnb_read_frames=5\n") << probe.err;
}

// On the wall clock (no --frames) a pause holds the time the plug-in gets:
// two stills ten frames apart (each frame at least 1/20 s) show the same
// bar phase while paused, and different ones while playing.
TEST_F(ZyliLive, PauseHoldsThePluginsClockOnTheWallClock) {
    const struct {
        const char* script;
        bool same;
    } cases[] = {{"1 key space\n3 key s\n13 key s\n14 key esc\n", true}, {"3 key s\n13 key s\n14 key esc\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        for (const std::string& f : FilesBelow(folder_.path()))
            if (f.rfind("zyli-live-still-", 0) == 0) std::remove(Path(f).c_str());
        WriteText(Path("keys.txt"), c.script);
        LiveOk({"--plugin", ZYLI_PROBE_PLUGIN_PATH, "--set", "Probe=Beat", "--size", "32x18", "--max-fps", "20",
                "--script", "keys.txt"});
        std::vector<std::string> stills;
        for (const std::string& f : FilesBelow(folder_.path()))
            if (f.rfind("zyli-live-still-", 0) == 0) stills.push_back(f);
        ASSERT_EQ(stills.size(), 2u);
        std::sort(stills.begin(), stills.end(), [](const std::string& a, const std::string& b) {
            return a.substr(a.rfind('-')) < b.substr(b.rfind('-'));  // by the still's number
        });
        const auto before = PixelAt(LoadPicture(Path(stills[0])), 16, 9);
        const auto after = PixelAt(LoadPicture(Path(stills[1])), 16, 9);
        if (c.same) EXPECT_EQ(before, after);
        else EXPECT_NE(before[1], after[1]) << "the phase moves while playing";
    }
}

// "reset all" puts every control back to its default: the preset saved
// after it is the one saved before anything moved, and the picture is the
// defaults' (the controls moved here keep no memory between frames).
TEST_F(ZyliLive, ResetAllPutsEveryControlBackToItsDefault) {
    WriteText(Path("moves.txt"),
              "0 save-preset before.preset\n"
              "1 set Glow=0.2\n1 set Hue=0.6\n1 set Frame=0.3\n1 set Render_Scale=50%\n"
              "1 save-preset moved.preset\n"
              "2 press reset-all\n3 save-preset after.preset\n");
    LiveOk({"--size", "64x36", "--frames", "4", "--script", "moves.txt", "--screenshot", "live.png"});
    const std::string before = ReadBytes(Path("before.preset"));
    ASSERT_FALSE(before.empty());
    EXPECT_NE(ReadBytes(Path("moved.preset")), before) << "the moves reached the controls";
    EXPECT_EQ(ReadBytes(Path("after.preset")), before);
    RunOk({"--size", "64x36", "--frames", "4", "-o", "render.png"});
    ExpectSamePicture("live.png", "render.png");
}

// Every take is kept: a name in use, by an earlier file or an earlier take,
// gets the next free number. A preset saved from the panel never replaces the
// show's input or its script, and asks before it replaces any other file
// that this run did not write (the same save again replaces it).
TEST_F(ZyliLive, TakesAndPresetsNeverReplaceAFileUnasked) {
    WriteText(Path("show.mkv"), "an earlier show");
    WriteText(Path("other.preset"), "Frame=0.5\n");
    SavePicture(Path("in.png"), Solid(32, 18, kOpaqueBlue));
    const std::string in = ReadBytes(Path("in.png"));
    WriteText(Path("keys.txt"),
              "1 key r\n2 key r\n3 key r\n4 key r\n5 key r\n6 key r\n"
              "7 save-preset in.png\n7 save-preset ./keys.txt\n"
              "8 save-preset other.preset\n9 save-preset other.preset\n"
              "10 save-preset new.preset\n10 set Frame=0.3\n11 save-preset new.preset\n");
    const std::vector<std::string> args = {"-i", "in.png", "--size", "64x36", "--frames", "12",
                                           "--script", "keys.txt", "--record", "show.mkv"};
    const ProcessResult r = Live(args);
    ASSERT_EQ(r.exitCode, 0) << Describe(args, r);
    for (const char* said : {"recorded show-2.mkv\n", "recorded show-3.mkv\n", "recorded show-4.mkv\n",
                             "'other.preset' exists: save again to replace it\nsaved other.preset\n",
                             "saved new.preset\n"})
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
    EXPECT_NE(r.err.find("not saved: the output 'in.png' would be written over the input 'in.png'"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not saved: the output './keys.txt' would be written over the input 'keys.txt'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(Path("show.mkv")), "an earlier show");
    EXPECT_EQ(ReadBytes(Path("in.png")), in);
    EXPECT_NE(ReadBytes(Path("other.preset")), "Frame=0.5\n");
    EXPECT_NE(ReadBytes(Path("new.preset")).find("Frame=0.3"), std::string::npos) << "saved again, unasked";
    EXPECT_EQ(FilesBelow(folder_.path()),
              (std::vector<std::string>{"in.png", "keys.txt", "new.preset", "other.preset", "show-2.mkv",
                                        "show-3.mkv", "show-4.mkv", "show.mkv"}));
}

// A still never replaces one that another zyli-live wrote in the same second:
// with the first numbers of the next minute taken already, S takes the next
// free ones.
TEST_F(ZyliLive, StillsNeverReplaceAnotherProgramsStills) {
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> others;
    for (std::time_t t = now; t < now + 60; ++t) {
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
        others.push_back(std::string("zyli-live-still-") + stamp + "-1.png");
        WriteText(Path(others.back()), "another program's still");
    }
    WriteText(Path("keys.txt"), "1 key s\n2 key s\n");
    const ProcessResult r = LiveOk({"--size", "64x36", "--frames", "4", "--script", "keys.txt"});
    for (const std::string& other : others) EXPECT_EQ(ReadBytes(Path(other)), "another program's still") << other;
    const std::vector<std::string> files = FilesBelow(folder_.path());
    EXPECT_EQ(files.size(), others.size() + 3) << r.out;
    for (const std::string& f : files)
        if (f != "keys.txt" && std::find(others.begin(), others.end(), f) == others.end())
            EXPECT_EQ(LoadPicture(Path(f)).width, 64) << f;
}

// However a wall-clock run ends during a take (Esc, Ctrl-C, SIGTERM, the
// terminal closed: SIGHUP), the take is finished, whole, nothing hidden is
// left, and the window shot is written.
TEST_F(ZyliLive, EveryWayOfEndingFinishesTheTakeAndTheWindowShot) {
    for (const char* signal : {"", "INT", "TERM", "HUP"}) {
        SCOPED_TRACE(*signal ? signal : "Esc");
        for (const std::string& f : FilesBelow(folder_.path())) std::remove(Path(f).c_str());
        WriteText(Path("keys.txt"), *signal ? "1 key r\n" : "1 key r\n12 key esc\n");
        const std::string live = std::string(ZYLI_LIVE_PATH) +
                                 " --size 64x36 --max-fps 10 --script keys.txt --record rec.mkv --window-shot ws.png";
        const std::string stop = *signal ? std::string("sleep 0.5; kill -") + signal + " $pid; " : "";
        const ProcessResult r = RunProgram(
            {"sh", "-c",
             live + " >out.txt 2>&1 & pid=$!; until ls .rec.mkv.partial* >/dev/null 2>&1; do sleep 0.05; done; " +
                 stop + "wait $pid; echo \"exit $?\""},
            folder_.path(), {"DISPLAY=" + display_.name(), "WAYLAND_DISPLAY="});
        EXPECT_EQ(r.out, *signal ? "exit 130\n" : "exit 0\n") << "as zyli-render says it\n" << ReadBytes(Path("out.txt"));
        EXPECT_EQ(FilesBelow(folder_.path()),
                  (std::vector<std::string>{"keys.txt", "out.txt", "rec.mkv", "ws.png"}));
        EXPECT_EQ(LoadPicture(Path("ws.png")).width, 1280) << "the whole window";
        const ProcessResult decoded =
            RunProgram({"ffmpeg", "-v", "error", "-i", "rec.mkv", "-f", "null", "-"}, folder_.path());
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.err, "");
    }
}

// Key taps shorter than a frame all count: at 3 frames a second, three S
// taps of 15 ms each, sent by the X server's test extension, make three stills.
// The window shows once its first frame is drawn; the typist ends the run
// once three stills are there (or after 60 s of waiting for them), so a slow
// machine never ends it before the taps land.
TEST_F(ZyliLive, EveryKeyTapCountsAtAnyFrameRate) {
    const std::string typist =
        "xdotool search --sync --onlyvisible --name '^zyli-live$' >/dev/null && "
        "xdotool key --delay 15 s s s && "
        "for i in $(seq 600); do [ $(ls zyli-live-still-* 2>/dev/null | wc -l) -ge 3 ] && break; sleep 0.1; done; "
        "xdotool key Escape";
    const std::vector<std::string> live = {"--size", "64x36", "--frames", "900", "--max-fps", "3"};
    int typed = -1;
    const ProcessResult r = LiveWithTypist(typist, live, &typed);
    ASSERT_EQ(typed, 0) << "xdotool (apt-get install xdotool) did not type";
    EXPECT_EQ(r.exitCode, 0) << Describe(live, r);
    std::vector<std::string> stills;
    for (const std::string& f : FilesBelow(folder_.path()))
        if (f.rfind("zyli-live-still-", 0) == 0) stills.push_back(f);
    EXPECT_EQ(stills.size(), 3u) << r.out;
}

// Typing into the preset field at 3 frames a second, a character every
// 150 ms: every character reaches the field by the next frame. Enter saves
// under the typed name, which replaced the old one; a click out of the field
// right after the typing leaves no letter behind to act as a hotkey (the name
// holds an r and an s: a recording, a still). The scripted still says the
// field has the keys.
TEST_F(ZyliLive, TypingGoesToTheFieldAtAnyFrameRate) {
    struct Case {
        const char* what;
        const char* typed;
        const char* then;
        std::vector<std::string> files;
    } cases[] = {
        {"Enter", "stars.preset", "xdotool key Return && until [ -e stars.preset ]; do sleep 0.05; done",
         {"keys.txt", "stars.preset"}},
        {"a click out", "rs.preset", "sleep 0.3 && xdotool mousemove 1000 400 click 1 && sleep 2", {"keys.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : FilesBelow(folder_.path())) std::remove(Path(f).c_str());
        WriteText(Path("keys.txt"), "0 press preset-field\n3 key s\n");
        const std::string typist = std::string(
                                       "xdotool search --sync --onlyvisible --name '^zyli-live$' >/dev/null && "
                                       "until ls zyli-live-still-* >/dev/null 2>&1; do sleep 0.05; done && "
                                       "xdotool type --delay 150 ") +
                                   c.typed + " && " + c.then +
                                   // Esc leaves the field first if it is still in it, then quits.
                                   " && while xdotool search --onlyvisible --name '^zyli-live$' >/dev/null; do "
                                   "xdotool key Escape; sleep 0.5; done";
        const std::vector<std::string> live = {"--size", "64x36", "--frames", "900", "--max-fps", "3",
                                               "--script", "keys.txt"};
        int typed = -1;
        const ProcessResult r = LiveWithTypist(typist, live, &typed);
        ASSERT_EQ(typed, 0) << "xdotool did not type";
        ASSERT_EQ(r.exitCode, 0) << Describe(live, r);
        std::vector<std::string> files;
        for (const std::string& f : FilesBelow(folder_.path()))
            if (f.rfind("zyli-live-still-", 0) != 0) files.push_back(f);
        EXPECT_EQ(files, c.files) << r.out;
        EXPECT_EQ(FilesBelow(folder_.path()).size(), c.files.size() + 1) << "the scripted still only\n" << r.out;
    }
}

// On the wall clock (no --frames) at 3 frames a second, a 30 frames/s clip
// plays at its own speed (its red counts its frames; Mix 0 shows the input),
// and a recording from R to R lasts as long as it recorded, at the clip's rate.
TEST_F(ZyliLive, SourceAndRecordingKeepWallClockTime) {
    const ProcessResult made = RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "color=c=black:s=32x18:r=30:d=300,format=rgb24,"
                                           "geq=r='mod(N,256)':g='trunc(N/256)':b=0",
                                           "-c:v",
                                           "ffv1", "count.mkv"},
                                          folder_.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // A still (S) says the frames are being drawn; the recording's hidden
    // file that it has started, the finished file that it has stopped.
    const std::string typist =
        "xdotool search --sync --onlyvisible --name '^zyli-live$' >/dev/null && "
        "until ls zyli-live-still-* >/dev/null 2>&1; do xdotool key s; sleep 1; done && "
        "date +%s.%N >pressed && xdotool key r && "
        "until ls .rec.mkv.partial* >/dev/null 2>&1; do sleep 0.05; done && date +%s.%N >started && "
        "sleep 3 && date +%s.%N >stopping && xdotool key r && "
        "until [ -e rec.mkv ]; do sleep 0.05; done && date +%s.%N >stopped && xdotool key Escape";
    const std::vector<std::string> live = {"-i", "count.mkv", "--set", "Mix=0", "--max-fps", "3",
                                           "--record", "rec.mkv", "--screenshot", "shot.png"};
    const auto began = std::chrono::steady_clock::now();
    int typed = -1;
    const ProcessResult r = LiveWithTypist(typist, live, &typed);
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_EQ(typed, 0) << "xdotool did not type";
    ASSERT_EQ(r.exitCode, 0) << Describe(live, r);

    // 1.5 s or more of the clip went by: drawn frames alone (about 14) would be far fewer.
    // Each frame carries its number, low byte in red and high byte in green; the
    // clip outlasts the test's time limit, so however slow the run it never
    // loops back to its start, and it shows no more than the run's own time.
    const auto shot = PixelAt(LoadPicture(Path("shot.png")), 16, 9);
    const int clipFrame = shot[0] + 256 * shot[1];
    EXPECT_GE(clipFrame, 45);
    EXPECT_LE(clipFrame, 30 * runSeconds + 1) << "the clip ran ahead of the wall clock";

    const ProcessResult probe = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                            "-show_entries", "stream=nb_read_frames,r_frame_rate:format=duration",
                                            "-of", "default=noprint_wrappers=1", "rec.mkv"},
                                           folder_.path());
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(probe.out, m, std::regex("r_frame_rate=30/1\nnb_read_frames=([0-9]+)\n"
                                                           "duration=([0-9.]+)")))
        << probe.out;
    const int frames = std::stoi(m[1]);
    const double seconds = std::stod(m[2]);
    // It recorded 3 s or more: from no later than its hidden file showed to no
    // earlier than the second R was sent. And no longer than from the first R
    // to the finished file, with a drawn frame (a third of a second) either side.
    const auto stamp = [&](const char* name) { return std::stod(ReadBytes(Path(name))); };
    EXPECT_GE(frames, 88) << probe.out;
    EXPECT_GE(frames, 30 * (stamp("stopping") - stamp("started")) - 10) << probe.out;
    EXPECT_LE(frames, 30 * (stamp("stopped") - stamp("pressed")) + 10) << probe.out;
    EXPECT_NEAR(seconds, frames / 30.0, 0.05) << probe.out;
}

// Tab or H hides the panel and shows it again; full screen starts with it
// hidden. A square picture leaves a black bar on the left of the window (and
// of the virtual screen), where the panel sits when shown.
TEST_F(ZyliLive, PanelHidesOnTabOrHAndInFullScreen) {
    struct Case {
        const char* script;
        int windowWidth, windowHeight;
        bool panelShown;
        std::vector<std::string> args;
        const char* warned;
    } cases[] = {
        {"", 1280, 720, true, {}, ""},
        {"0 key tab\n", 1280, 720, false, {}, ""},
        {"0 key f\n", 1024, 768, false, {}, ""},
        // A monitor that is not there: the primary one, with a warning.
        {"0 key f\n1 key h\n", 1024, 768, true, {"--monitor", "5"},
         "zyli-live: warning: no monitor 5 (there are 1, numbered from 0): full screen on the primary one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        WriteText(Path("keys.txt"), c.script);
        std::vector<std::string> args = {"--size", "90x90", "--frames", "3", "--script", "keys.txt", "--window-shot",
                                         "window.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = LiveOk(args);
        EXPECT_NE(r.err.find(c.warned), std::string::npos) << r.err;
        const host::Image window = LoadPicture(Path("window.png"));
        ASSERT_EQ(window.width, c.windowWidth);
        ASSERT_EQ(window.height, c.windowHeight);
        int lit = 0;
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < 128; ++x) lit += PixelAt(window, x, y) != Rgba{0, 0, 0, 255};
        if (c.panelShown) EXPECT_GT(lit, 10000);
        else EXPECT_EQ(lit, 0);
    }
}

// The panel is as tall as the window, also after the window was shrunk to a
// sliver and grown back (a still after each resize says a frame was drawn at
// that size). The square picture leaves the panel's column black otherwise.
TEST_F(ZyliLive, PanelUsesTheWindowsHeightAfterAnyResize) {
    const std::string typist =
        "xdotool search --sync --onlyvisible --name '^zyli-live$' windowsize 200 150 >/dev/null && sleep 0.2 && "
        "xdotool key s && until ls zyli-live-still-*-1.png >/dev/null 2>&1; do sleep 0.05; done && "
        "xdotool search --name '^zyli-live$' windowsize 1280 720 >/dev/null && sleep 0.2 && "
        "xdotool key s && until ls zyli-live-still-*-2.png >/dev/null 2>&1; do sleep 0.05; done && "
        "xdotool key Escape";
    const std::vector<std::string> live = {"--size", "90x90", "--frames", "3000", "--max-fps", "10",
                                           "--window-shot", "window.png"};
    int typed = -1;
    const ProcessResult r = LiveWithTypist(typist, live, &typed);
    ASSERT_EQ(typed, 0) << "xdotool did not resize or type";
    ASSERT_EQ(r.exitCode, 0) << Describe(live, r);
    const host::Image window = LoadPicture(Path("window.png"));
    ASSERT_EQ(window.width, 1280);
    ASSERT_EQ(window.height, 720);
    int panelRows = 0;
    for (int y = 0; y < window.height; ++y) panelRows += PixelAt(window, 40, y) != Rgba{0, 0, 0, 255};
    EXPECT_GE(panelRows, 720 - 2 * 8 - 4) << "the panel fills the window's height but for its margins";
}

// --help says where S writes, how presets are saved and loaded and how the
// panel hides; --version answers.
TEST_F(ZyliLive, HelpAndVersion) {
    const ProcessResult help = LiveOk({"--help"});
    for (const char* said : {"zyli-live-still-TIME-N.png in the current folder", "Tab or H hides", "save writes",
                             "load reads", "zyli-render --preset FILE", "--version", "--max-fps RATE", "--max-memory GB", "--print-panel",
                             "a\n                        clip's own rate, else 30", "Exit status", "  130 interrupted"})
        EXPECT_NE(help.out.find(said), std::string::npos) << said << " in\n" << help.out;
    const ProcessResult version = LiveOk({"--version"});
    EXPECT_TRUE(std::regex_match(version.out, std::regex("zyli-live [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << version.out;
}

// With FX_PASS_TIMES the plug-in prints its pass times on standard error:
// they still reach the terminal, and the graph shows the same numbers.
TEST_F(ZyliLive, PassTimesFromThePluginFeedTheGraph) {
    const ProcessResult r = Live({"--size", "64x36", "--frames", "60"}, {"FX_PASS_TIMES=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> printed;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);)
        if (line.rfind("passes ms: ", 0) == 0) printed.push_back(line.substr(11));
    ASSERT_EQ(printed.size(), 2u) << "60 frames, a report every 30:\n" << r.err;
    EXPECT_NE(r.out.find("panel: pass times from 2 reports, the last: " + printed.back() + "\n"), std::string::npos)
        << r.out;
}

#if defined(ZYLI_FOREIGN_EFFECT_PATH)
// The plug-in's GL problems go to standard error as they first come, each
// once however many frames raise it.
TEST_F(ZyliLive, GLProblemsAreToldOnceAsTheyCome) {
    const std::vector<std::string> args = {"--plugin", ZYLI_FOREIGN_EFFECT_PATH, "--size", "16x8", "--frames", "4"};
    const ProcessResult r = Live(args, {"FOREIGN_GL_ERROR=1"});
    SCOPED_TRACE(Describe(args, r));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(LinesHolding(r.err, "zyli-live: GL problem: process frame (17): error/high from api"), 1);
    EXPECT_EQ(LinesHolding(r.err, "zyli-live: GL problem: process frame (17): glGetError: GL_INVALID_ENUM"), 1);
}
#endif

#endif  // ZYLI_LIVE_PATH

#endif
