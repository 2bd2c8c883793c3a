// The diagnostics: the performance log's line, its settings look and its
// five-second window on a clock the test drives; then the real plug-in
// writing a real line, printing pass times and deleting its timestamp
// queries. On POSIX that runs in child processes with a fresh environment; on
// Windows every test has a process of its own already, and the plug-in runs
// in it, with the shell's documents folder and the other candidates pointed
// at folders whose names need UTF-16.
#include "diagnostics/perf_files.h"
#include "diagnostics/perf_folders.h"
#include "diagnostics/perf_line.h"
#include "diagnostics/perf_settings.h"
#include "diagnostics/perf_window.h"
#include "host/image.h"
#include "host/session.h"

#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using diag::PerfWindowSummary;

// ------------------------------------------------------------------ the line

struct LineCase {
    const char* label;
    diag::PerfLineFields fields;
    const char* expected;
};

TEST(PerfLine, FieldsFollowTheColumnTable) {
    const char* date = "2024-03-05 14:07:09";
    const LineCase cases[] = {
        // 300 frames in 5 s: 60 fps. GPU 447 ms over 298 samples, CPU 750 ms over 300 frames.
        {"full size",
         {date, "Zyli LEDFrame", 1920, 1080, 1.0f, {5.0, 300, 750.0, 4.25, 298, 447.0, 3.75}},
         "2024-03-05 14:07:09  Zyli LEDFrame      1920x1080  scale 100%   60.0 fps  gpu   1.50 ms (max   3.75)  "
         "cpu  2.50 ms (max  4.25)\n"},
        // No GPU pair completed: -1.00 and a zero maximum. One frame in 0.4 ms
        // counts against 1 ms: 1000 fps, wider than its five columns.
        {"no gpu sample, short window, 75%",
         {date, "Zyli LEDFrame", 64, 36, 0.75f, {0.0004, 1, 0.4, 0.4, 0, 0.0, 0.0}},
         "2024-03-05 14:07:09  Zyli LEDFrame        64x36    scale  75%  1000.0 fps  gpu  -1.00 ms (max   0.00)  "
         "cpu  0.40 ms (max  0.40)\n"},
        // 300 frames in 5.005 s: 59.94 fps shows as 59.9. GPU 70 ms over 7 samples.
        {"50%, long name cut to 16",
         {date, "An Effect With A Long Name", 3840, 2160, 0.5f, {5.005, 300, 1230.0, 16.25, 7, 70.0, 12.5}},
         "2024-03-05 14:07:09  An Effect With A   3840x2160  scale  50%   59.9 fps  gpu  10.00 ms (max  12.50)  "
         "cpu  4.10 ms (max 16.25)\n"},
    };
    for (const LineCase& c : cases) {
        char line[diag::kPerfLineCapacity];
        const size_t length = diag::FormatPerfLine(c.fields, line, sizeof line);
        EXPECT_EQ(std::string(line), c.expected) << c.label;
        EXPECT_EQ(length, std::strlen(c.expected)) << c.label;
    }
}

TEST(PerfLine, NameFieldWithoutTerminatorStopsAtSixteen) {
    // The info record's name is 16 bytes with no terminator when it is full.
    struct {
        char name[16];
        char after[8];
    } record;
    std::memcpy(record.name, "ABCDEFGHIJKLMNOP", 16);
    std::memcpy(record.after, "QRSTUVW", 8);
    diag::PerfLineFields fields{"D", record.name, 1, 1, 1.0f, {5.0, 1, 1.0, 1.0, 1, 1.0, 1.0}};
    char line[diag::kPerfLineCapacity];
    diag::FormatPerfLine(fields, line, sizeof line);
    EXPECT_EQ(std::string(line).substr(0, 28), "D  ABCDEFGHIJKLMNOP      1x1");
}

// ------------------------------------------------------- settings and window

// Environment and file system as a table; counts file-system questions.
class TableSystem : public diag::PerfSystem {
public:
    std::set<std::string> defined;
    std::vector<std::string> folders;
    std::set<std::string> existing;
    mutable int fileQuestions = 0;

    bool IsDefined(const char* variable) const override { return defined.count(variable) > 0; }
    const std::vector<std::string>& CandidateFolders() const override { return folders; }
    bool HasMarker(size_t index) const override {
        ++fileQuestions;
        return existing.count(folders.at(index) + "perf_on") > 0;
    }
};

TEST(PerfSettings, MarkersAndFxPerfPickTheFolder) {
    const std::vector<std::string> three = {"C:\\A\\ZylFX\\", "C:\\B\\ZylFX\\", "C:\\C\\ZylFX\\"};
    struct Case {
        const char* label;
        bool fxPerf;
        std::vector<std::string> folders;
        std::vector<int> markers;  // candidates holding "perf_on"
        bool enabled;
        std::string folder;
    };
    const Case cases[] = {
        {"FX_PERF alone: first candidate", true, three, {}, true, three[0]},
        {"a marker in the second beats FX_PERF's first", true, three, {1}, true, three[1]},
        {"first marker wins", false, three, {0, 2}, true, three[0]},
        {"marker alone", false, three, {2}, true, three[2]},
        {"neither", false, three, {}, false, ""},
        {"FX_PERF without any candidate: current folder", true, {}, {}, true, ""},
    };
    for (const Case& c : cases) {
        TableSystem system;
        if (c.fxPerf) system.defined.insert("FX_PERF");
        system.folders = c.folders;
        for (int m : c.markers) system.existing.insert(c.folders[m] + "perf_on");
        diag::PerfSettings settings;
        settings.Refresh(0.0, system);
        EXPECT_EQ(settings.enabled(), c.enabled) << c.label;
        EXPECT_EQ(settings.folder(), c.folder) << c.label;
    }
}

TEST(PerfSettings, ReadAtMostEveryThreeSecondsUnlessTheClockWentBack) {
    TableSystem system;
    system.folders = {"/d/ZylFX/"};
    diag::PerfSettings settings;

    settings.Refresh(100.0, system);
    EXPECT_FALSE(settings.enabled());
    EXPECT_EQ(system.fileQuestions, 1);

    system.existing.insert("/d/ZylFX/perf_on");
    settings.Refresh(102.9, system);
    EXPECT_FALSE(settings.enabled()) << "the reading is kept for three seconds";
    EXPECT_EQ(system.fileQuestions, 1) << "a kept reading asks the file system nothing";
    settings.Refresh(103.0, system);
    EXPECT_TRUE(settings.enabled());

    system.existing.clear();
    settings.Refresh(97.0, system);  // next reading due at 106: 9 s ahead, still believed
    EXPECT_TRUE(settings.enabled());
    settings.Refresh(95.0, system);  // 11 s ahead: the clock was reset
    EXPECT_FALSE(settings.enabled());
}

// One instance on the test's clock: frames of a fixed length at a fixed rate.
class SimulatedInstance {
public:
    struct Line {
        double time;
        PerfWindowSummary window;
    };

    // A frame from begin to end; gpuSamples timestamp pairs come back in it.
    void Frame(double begin, double end, diag::PerfSettings& settings, const TableSystem& system,
               int gpuSamples = 0, double gpuMs = 0.0) {
        if (!window.BeginFrame(begin, settings, system)) {
            if (wasEnabled) offTime = begin;
            wasEnabled = false;
            return;
        }
        if (!wasEnabled) onTimes.push_back(begin);
        wasEnabled = true;
        for (int i = 0; i < gpuSamples; ++i) window.AddGpuSample(gpuMs);
        PerfWindowSummary finished;
        if (window.EndFrame(end, &finished)) lines.push_back({end, finished});
    }

    diag::PerfWindow window;
    std::vector<Line> lines;
    std::vector<double> onTimes;
    double offTime = -1.0;
    bool wasEnabled = false;
};

// Frame rate and frame length that doubles hold exactly.
constexpr double kPeriod = 1.0 / 64.0;
constexpr double kCpu = 1.0 / 512.0;

TEST(PerfWindow, LineAfterFiveSecondsWithTheWindowsSums) {
    TableSystem system;
    system.defined.insert("FX_PERF");
    diag::PerfSettings settings;
    SimulatedInstance instance;

    // From the first frame at 16 s: one GPU sample of 1.5 ms per frame from
    // the third frame on (results come back two frames late), one of 6 ms at frame 100.
    const double start = 16.0;
    for (int i = 0; instance.lines.size() < 2; ++i) {
        const double begin = start + i * kPeriod;
        const int samples = i >= 2 ? 1 : 0;
        instance.Frame(begin, begin + kCpu, settings, system, samples, i == 100 ? 6.0 : 1.5);
    }
    ASSERT_EQ(instance.onTimes, std::vector<double>{start}) << "the first frame looks and starts the window";

    // The first line comes at the first frame end at or after start + 5:
    // frame i ends at start + i/64 + 1/512, so i = 320 and 321 frames are in it.
    const int frames = 321;
    const SimulatedInstance::Line& first = instance.lines[0];
    EXPECT_EQ(first.time, start + (frames - 1) * kPeriod + kCpu);
    EXPECT_EQ(first.window.frames, frames);
    EXPECT_EQ(first.window.seconds, (frames - 1) * kPeriod + kCpu);
    EXPECT_DOUBLE_EQ(first.window.cpuSumMs, frames * kCpu * 1000.0);
    EXPECT_DOUBLE_EQ(first.window.cpuMaxMs, kCpu * 1000.0);
    EXPECT_EQ(first.window.gpuSamples, frames - 2);
    EXPECT_DOUBLE_EQ(first.window.gpuSumMs, (frames - 3) * 1.5 + 6.0);
    EXPECT_EQ(first.window.gpuMaxMs, 6.0);

    // The next window starts at that frame's end and holds none of its frames:
    // the next frame ends 1/64 s later, and 5 s after the first line is frame 640.
    const SimulatedInstance::Line& second = instance.lines[1];
    EXPECT_EQ(second.window.frames, 320);
    EXPECT_EQ(second.window.seconds, second.time - first.time);
    EXPECT_GE(second.window.seconds, 5.0);
    EXPECT_EQ(second.window.gpuMaxMs, 1.5) << "the maximum starts over with the window";
}

TEST(PerfWindow, WindowWithoutGpuResultsReportsMinusOne) {
    TableSystem system;
    system.defined.insert("FX_PERF");
    diag::PerfSettings settings;
    SimulatedInstance instance;
    for (int i = 0; instance.lines.empty(); ++i) instance.Frame(i * kPeriod, i * kPeriod + kCpu, settings, system);

    const PerfWindowSummary& window = instance.lines[0].window;
    EXPECT_EQ(window.gpuSamples, 0);
    diag::PerfLineFields fields{"D", "N", 64, 36, 1.0f, window};
    char line[diag::kPerfLineCapacity];
    diag::FormatPerfLine(fields, line, sizeof line);
    EXPECT_NE(std::string(line).find("gpu  -1.00 ms (max   0.00)"), std::string::npos) << line;
}

TEST(PerfWindow, OffWhileNothingAsksForIt) {
    TableSystem system;
    system.folders = {"/d/ZylFX/"};
    diag::PerfSettings settings;
    SimulatedInstance instance;
    for (int i = 0; i < 64 * 12; ++i) instance.Frame(i * kPeriod, i * kPeriod + kCpu, settings, system);
    EXPECT_TRUE(instance.onTimes.empty());
    EXPECT_TRUE(instance.lines.empty());
    EXPECT_EQ(system.fileQuestions, 4) << "12 s of frames look at 0, 3, 6 and 9 s only";
}

// The marker is deleted at some moment and created again 4 s later, with two
// instances looking at the shared settings at different moments. Each turns
// off within 6 s, writes no line for the unfinished window, and starts a
// fresh window when it sees the marker again.
TEST(PerfWindow, DeletingTheMarkerStopsWithinSixSecondsAndDropsTheWindow) {
    const std::string marker = "/d/ZylFX/perf_on";
    for (double deletedAt = 9.0; deletedAt < 15.0; deletedAt += 0.375) {
        SCOPED_TRACE("marker deleted at " + std::to_string(deletedAt));
        TableSystem system;
        system.folders = {"/d/ZylFX/"};
        system.existing.insert(marker);
        diag::PerfSettings settings;
        SimulatedInstance a, b;
        const double createdAgainAt = deletedAt + 8.0;

        for (int i = 0; i < 64 * 40; ++i) {
            const double t = i * kPeriod;
            if (t >= deletedAt && t < createdAgainAt) system.existing.erase(marker);
            if (t >= createdAgainAt) system.existing.insert(marker);
            a.Frame(t, t + kCpu, settings, system);
            if (t >= 1.7) b.Frame(t, t + kCpu, settings, system);  // B's looks fall at 1.7, 4.7, ...
        }
        for (SimulatedInstance* instance : {&a, &b}) {
            ASSERT_GE(instance->offTime, deletedAt);
            EXPECT_LE(instance->offTime - deletedAt, 6.0);
            ASSERT_EQ(instance->onTimes.size(), 2u);
            const double onAgain = instance->onTimes[1];
            EXPECT_GE(onAgain, createdAgainAt);
            EXPECT_LE(onAgain - createdAgainAt, 6.0);

            // No line between off and on again; the first line after that
            // covers only the new window, nothing of the dropped one.
            for (const SimulatedInstance::Line& line : instance->lines)
                EXPECT_FALSE(line.time >= instance->offTime && line.time < onAgain) << "line at " << line.time;
            const SimulatedInstance::Line* firstAgain = nullptr;
            for (const SimulatedInstance::Line& line : instance->lines)
                if (line.time >= onAgain && !firstAgain) firstAgain = &line;
            ASSERT_NE(firstAgain, nullptr);
            EXPECT_GE(firstAgain->time - onAgain, 5.0);
            EXPECT_LT(firstAgain->time - onAgain, 5.0 + kPeriod);
            EXPECT_EQ(firstAgain->window.seconds, firstAgain->time - onAgain);
        }
    }
}

// ------------------------------------------------------------------ folders

TEST(PerfFolders, WindowsCandidatesInOrderWithoutDeDuplication) {
    EXPECT_EQ(diag::WindowsPerfFolders("C:\\Users\\Zo\\Documents", "D:\\OneDrive", "C:\\Users\\Zo", "C:\\Users\\Public"),
              (std::vector<std::string>{"C:\\Users\\Zo\\Documents\\ZylFX\\", "D:\\OneDrive\\Documents\\ZylFX\\",
                                        "C:\\Users\\Zo\\Documents\\ZylFX\\", "C:\\Users\\Public\\Documents\\ZylFX\\"}));
    EXPECT_EQ(diag::WindowsPerfFolders("", nullptr, "C:\\Users\\Zo", nullptr),
              (std::vector<std::string>{"C:\\Users\\Zo\\Documents\\ZylFX\\"}));
    EXPECT_TRUE(diag::WindowsPerfFolders("", nullptr, nullptr, nullptr).empty());
}

TEST(PerfFolders, LinuxDocumentsFollowXdgThenHome) {
    const std::string userDirs =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    struct Case {
        const char* label;
        const char* variable;
        const char* home;
        std::string userDirs;
        std::string expected;
    };
    const Case cases[] = {
        {"variable wins", "/data/docs", "/home/zo", userDirs, "/data/docs"},
        {"variable with $HOME", "$HOME/Texte", "/home/zo", userDirs, "/home/zo/Texte"},
        {"relative variable is ignored", "docs", "/home/zo", userDirs, "/home/zo/Dokumente"},
        {"user-dirs.dirs", nullptr, "/home/zo", userDirs, "/home/zo/Dokumente"},
        {"absolute path in user-dirs.dirs", nullptr, "/home/zo", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"the last of two lines wins", nullptr, "/home/zo",
         "XDG_DOCUMENTS_DIR=\"$HOME/Erste\"\nXDG_DOCUMENTS_DIR=\"$HOME/Zweite\"\n", "/home/zo/Zweite"},
        {"commented out", nullptr, "/home/zo", "#XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/home/zo/Documents"},
        {"nothing set", nullptr, "/home/zo", "", "/home/zo/Documents"},
        {"no home", nullptr, nullptr, userDirs, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diag::XdgDocumentsFolder(c.variable, c.home, c.userDirs), c.expected) << c.label;

    EXPECT_EQ(diag::LinuxPerfFolders("/home/zo/Documents"), std::vector<std::string>{"/home/zo/Documents/ZylFX/"});
    EXPECT_EQ(diag::LinuxPerfFolders("/"), std::vector<std::string>{"/ZylFX/"});
    EXPECT_TRUE(diag::LinuxPerfFolders("").empty());
}

// Paths are UTF-8 text here as in the plug-in; the file system gets them
// through this (UTF-16 on Windows).
fs::path Native(const std::string& utf8) { return fs::u8path(utf8); }

// A temporary folder, removed with everything in it. Its name goes beyond
// ASCII, so every path the plug-in builds under it does too.
class TempFolder {
public:
    explicit TempFolder(const std::string& stem = "zyli-perf-Dokumenté-文書-") {
        const auto seed = std::chrono::steady_clock::now().time_since_epoch().count();
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        for (int attempt = 0; !error && attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = base / Native(stem + std::to_string(seed + attempt));
            if (fs::create_directory(candidate, error)) path_ = candidate.u8string();
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(Native(path_), ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream file(Native(path), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(PerfFiles, MarkersAppendingAndMissingFolders) {
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const std::string folder = temp.path() + "/";

    EXPECT_FALSE(diag::PathExists(folder + "perf_on"));
    fs::create_directory(Native(folder + "perf_on"));
    EXPECT_TRUE(diag::PathExists(folder + "perf_on")) << "a folder named perf_on is a marker too";

    EXPECT_TRUE(diag::AppendToFile(folder + "perf.log", "one\n"));
    EXPECT_TRUE(diag::AppendToFile(folder + "perf.log", "two\n"));
    EXPECT_EQ(ReadFile(folder + "perf.log"), "one\ntwo\n");

    EXPECT_FALSE(diag::AppendToFile(folder + "ZylFX/perf.log", "lost\n"));
    EXPECT_FALSE(fs::exists(Native(folder + "ZylFX"))) << "folders are never created";

    const std::string stamp = diag::LocalDateTime().text;
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << stamp;
}

// ------------------------------------------------------------- the plug-in

host::Image Picture() {
    host::Image picture(64, 36);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 7), p[2] = 90, p[3] = x > 16 && x < 48 ? 255 : 0;
        }
    return picture;
}

std::unique_ptr<host::Session> OpenSession() {
    host::SessionOptions options;
    options.pluginPath = ZYLI_PLUGIN_PATH;
    std::string error;
    std::unique_ptr<host::Session> session = host::Session::Create(options, &error);
    EXPECT_TRUE(session) << error;
    if (session) EXPECT_TRUE(session->SetInputPicture(Picture()));
    return session;
}

void ExpectNoProblems(host::Session& session) {
    for (const std::string& problem : session.TakeProblems()) ADD_FAILURE() << problem;
}

// Renders the plug-in until the file at `log` appears. The window is five
// seconds of wall clock however slow the frames are; the cap only keeps a
// broken log from hanging the run.
// `afterFirstFrame` runs once the first frame has compiled every program.
void RenderUntilLogExists(const std::string& log, const std::function<void()>& afterFirstFrame = {}) {
    std::unique_ptr<host::Session> session = OpenSession();
    ASSERT_TRUE(session);
    const auto start = std::chrono::steady_clock::now();
    double time = 0.0;
    while (!fs::exists(Native(log)) && std::chrono::steady_clock::now() - start < std::chrono::seconds(240)) {
        ASSERT_TRUE(session->RenderFrame(time));
        if (time == 0.0 && afterFirstFrame) afterFirstFrame();
        time += 1.0 / 60.0;
    }
    EXPECT_TRUE(fs::exists(Native(log))) << log;
    ExpectNoProblems(*session);
}

// The log holds exactly one line in the table's format, closing a window of
// five seconds between `before` and `after`. Its numbers are bounded by what
// holds on any machine under any load: no frame outlasts the run, the
// plug-in's milliseconds per second of wall clock stay under a thousand, and
// a window of three frames or more has had its timestamp pairs read back
// (each pair is read at the next frame's start, the harness having read the
// pixels back in between); only a window of a frame or two may go without.
void ExpectOneRealLine(const std::string& log, std::time_t before, std::time_t after) {
    const std::regex format(
        R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)  Zyli LEDFrame        64x36    scale 100%  ( *\d+\.\d) fps  )"
        R"(gpu ( *-?\d+\.\d\d) ms \(max ( *\d+\.\d\d)\)  cpu ( *\d+\.\d\d) ms \(max ( *\d+\.\d\d)\)\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log, m, format)) << "one line in the table's format, got:\n" << log;

    std::tm stamp{};
    std::istringstream(m[1].str()) >> std::get_time(&stamp, "%Y-%m-%d %H:%M:%S");
    stamp.tm_isdst = -1;
    const std::time_t written = std::mktime(&stamp);
    EXPECT_GE(written, before + 4) << "the line closes a window of five seconds";
    EXPECT_LE(written, after);

    const double fps = std::stod(m[2]), gpu = std::stod(m[3]), gpuMax = std::stod(m[4]);
    const double cpu = std::stod(m[5]), cpuMax = std::stod(m[6]);
    EXPECT_GT(fps, 0.0);
    EXPECT_GT(cpu, 0.0);
    EXPECT_LE(cpu, cpuMax + 0.005);
    EXPECT_LE(cpuMax, 1000.0 * double(after - before + 1)) << "a frame longer than the whole run";
    // fps is printed to a tenth: the true rate is at least 0.05 below it.
    EXPECT_LE(cpu * std::max(fps - 0.05, 0.0), 1000.0) << "more than a second of frame time per second";
    if (fps >= 0.5) {
        // 0.45 frames a second over five seconds or more: three frames at least.
        EXPECT_GE(gpu, 0.0) << "timestamp pairs came back during a window of three frames or more";
        EXPECT_LE(gpu, gpuMax + 0.005);
    } else {
        EXPECT_TRUE(gpu >= 0.0 ? gpu <= gpuMax + 0.005 : gpu == -1.0 && gpuMax == 0.0) << log;
    }
}

#if !defined(_WIN32)
// ------------------------------------------------- the plug-in, in a child

// Child tests are disabled in a normal run; the parent runs one of them in a
// fresh process of this same binary, with the environment it wants in place
// before the plug-in library is loaded.
struct ChildResult {
    int exitCode = -1;
    std::string output;  // standard output: the child's test report
    std::string errors;  // standard error
};

ChildResult RunChild(const std::string& test, const std::map<std::string, std::string>& set,
                     const std::vector<std::string>& unset, const std::string& folder) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = set.count(name) > 0;
        for (const std::string& u : unset) drop = drop || name == u;
        if (!drop) environment.push_back(entry);
    }
    for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0) return {};
    self.resize(static_cast<size_t>(length));
    std::string filter = "--gtest_filter=PerfChild.DISABLED_" + test;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), alsoDisabled.data(), nullptr};

    const std::string outPath = folder + "/child.out", errPath = folder + "/child.err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        execve(self.c_str(), argv, envp.data());
        _exit(127);
    }
    ChildResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.output = ReadFile(outPath);
    result.errors = ReadFile(errPath);
    return result;
}

// A temporary home with no XDG settings of the machine's user leaking in.
class PerfChildTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(home_.path().empty()); }

    ChildResult Run(const std::string& test, std::map<std::string, std::string> set,
                    std::vector<std::string> unset = {}) {
        set["HOME"] = home_.path();
        set["XDG_CONFIG_HOME"] = home_.path() + "/.config";
        unset.push_back("XDG_DOCUMENTS_DIR");
        for (const char* variable : {"FX_PERF", "FX_PASS_TIMES"})
            if (!set.count(variable)) unset.push_back(variable);
        ChildResult result = RunChild(test, set, unset, home_.path());
        EXPECT_EQ(result.exitCode, 0) << "child " << test << ":\n" << result.output << result.errors;
        return result;
    }
    std::string LogFolder() const { return home_.path() + "/Documents/ZylFX/"; }

    TempFolder home_;
};

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}

TEST_F(PerfChildTest, MarkerInTheDocumentsFolderWritesARealLine) {
    fs::create_directories(Native(LogFolder() + "perf_on"));
    const std::time_t before = std::time(nullptr);
    Run("RenderUntilPerfLog", {});
    ExpectOneRealLine(ReadFile(LogFolder() + "perf.log"), before, std::time(nullptr));
}

TEST_F(PerfChildTest, PassTimesEveryThirtyFramesWithAllStages) {
    const std::regex report(
        R"(passes ms: stab (\d+\.\d{3}) fields (\d+\.\d{3}) hist (\d+\.\d{3}) pre (\d+\.\d{3}) )"
        R"(state (\d+\.\d{3}) main (\d+\.\d{3}) blit (\d+\.\d{3}) debris (\d+\.\d{3}))");

    const ChildResult one = Run("RenderFrames", {{"FX_PASS_TIMES", ""}, {"ZYLI_FRAMES", "60"}});
    const std::vector<std::string> lines = LinesStartingWith(one.errors, "passes ms:");
    ASSERT_EQ(lines.size(), 2u) << "60 frames make two reports (defined but empty still counts):\n" << one.errors;
    double reportedMs = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, report)) << line;
        // On the 480-wide field grid against a 64 x 36 output, the field
        // passes outweigh every other stage: their time is in their slot.
        for (size_t k = 1; k < m.size(); ++k)
            if (k != 2) EXPECT_GT(std::stod(m[2]), std::stod(m[k])) << "slot " << k << ": " << line;
        // The LED Frame's defaults time no blit and no debris, and draw the
        // main pass: each stage's time is in its own slot, nothing where
        // nothing ran. (The stabiliser, history, pre-pass and state slots are
        // timed though they draw nothing here: a driver may give such an
        // empty stretch a microsecond or none.)
        for (size_t k : {7, 8}) EXPECT_EQ(m[k], "0.000") << "idle slot " << k << ": " << line;
        EXPECT_GT(std::stod(m[6]), 0.0) << "the main pass: " << line;
        for (size_t k = 1; k < m.size(); ++k) reportedMs += std::stod(m[k]) * 30;
    }
    // In milliseconds: the passes cannot take longer than the frames did (give
    // or take the reports' rounding to a microsecond, 60 frames of 8 slots).
    const std::vector<std::string> wall = LinesStartingWith(one.errors, "frames took ms: ");
    ASSERT_EQ(wall.size(), 1u) << one.errors;
    EXPECT_LE(reportedMs, std::stod(wall[0].substr(16)) + 0.5) << lines[0] << "\n" << lines[1] << "\n" << wall[0];

    // Two instances share the count: 15 frames each make one report.
    const ChildResult two =
        Run("RenderFrames", {{"FX_PASS_TIMES", "1"}, {"ZYLI_FRAMES", "30"}, {"ZYLI_INSTANCES", "2"}});
    EXPECT_EQ(LinesStartingWith(two.errors, "passes ms:").size(), 1u) << two.errors;
}

TEST_F(PerfChildTest, PassTimesSilentUnlessSetWhenTheLibraryLoads) {
    const ChildResult later = Run("RenderFrames", {{"ZYLI_FRAMES", "30"}, {"ZYLI_SET_PASS_TIMES_LATE", "1"}});
    EXPECT_EQ(later.errors.find("passes ms:"), std::string::npos) << later.errors;
}

TEST_F(PerfChildTest, CleanDeletesTheTimestampQueries) {
    Run("QueriesFollowInstances", {{"FX_PERF", "1"}});
}

// ------------------------------------------------ what the children run

int EnvironmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// Query objects that exist in the current context among the first names.
int QueryObjectCount() {
    int count = 0;
    for (GLuint name = 1; name <= 1024; ++name) count += glIsQuery(name) ? 1 : 0;
    return count;
}

TEST(PerfChild, DISABLED_RenderUntilPerfLog) {
    RenderUntilLogExists(std::string(std::getenv("HOME")) + "/Documents/ZylFX/perf.log");
}

TEST(PerfChild, DISABLED_RenderFrames) {
    std::unique_ptr<host::Session> session = OpenSession();
    ASSERT_TRUE(session);
    if (std::getenv("ZYLI_SET_PASS_TIMES_LATE")) setenv("FX_PASS_TIMES", "1", 1);
    std::vector<host::Instance> instances = {session->instance()};
    if (EnvironmentNumber("ZYLI_INSTANCES", 1) == 2) instances.push_back(session->AddInstance());
    const int frames = EnvironmentNumber("ZYLI_FRAMES", 30);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(session->RenderFrame(i / 60.0, {}, instances[i % instances.size()]));
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "frames took ms: %.3f\n", took.count());
    ExpectNoProblems(*session);
}

TEST(PerfChild, DISABLED_QueriesFollowInstances) {
    std::unique_ptr<host::Session> session = OpenSession();
    ASSERT_TRUE(session);
    const host::Instance first = session->instance();
    const host::Instance second = session->AddInstance();
    ASSERT_TRUE(second);
    EXPECT_EQ(QueryObjectCount(), 0) << "nothing before the first frame";
    // A query name becomes an object when its first timestamp is recorded:
    // four frames go round the whole ring.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(session->RenderFrame(i / 60.0, {}, first));
        ASSERT_TRUE(session->RenderFrame(i / 60.0, {}, second));
    }
    EXPECT_EQ(QueryObjectCount(), 16) << "a ring of four timestamp pairs per instance";
    ASSERT_TRUE(session->RemoveInstance(second));
    EXPECT_EQ(QueryObjectCount(), 8) << "the removed instance deleted its queries";
    ASSERT_TRUE(session->RenderFrame(0.1, {}, first));
    EXPECT_EQ(QueryObjectCount(), 8);
    ExpectNoProblems(*session);
}

#else  // Windows

// ------------------------------------------ the plug-in, in this process

// The shell's documents folder (SHGetFolderPathW's answer for CSIDL_PERSONAL)
// is `folder` while this lives; the user's own setting comes back afterwards.
class ScopedShellDocuments {
public:
    explicit ScopedShellDocuments(const std::string& folder) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD size = 0;
        if (RegQueryValueExW(key_, kValue, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            saved_.resize(size);
            had_ = RegQueryValueExW(key_, kValue, nullptr, &type_, saved_.data(), &size) == ERROR_SUCCESS;
            saved_.resize(size);
        }
        const std::wstring path = Native(folder).wstring();
        set_ = RegSetValueExW(key_, kValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                              DWORD((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~ScopedShellDocuments() {
        if (!key_) return;
        if (had_) RegSetValueExW(key_, kValue, 0, type_, saved_.data(), DWORD(saved_.size()));
        else RegDeleteValueW(key_, kValue);
        RegCloseKey(key_);
    }
    ScopedShellDocuments(const ScopedShellDocuments&) = delete;
    ScopedShellDocuments& operator=(const ScopedShellDocuments&) = delete;
    bool set() const { return set_; }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static constexpr const wchar_t* kValue = L"Personal";
    HKEY key_ = nullptr;
    DWORD type_ = 0;
    std::vector<BYTE> saved_;
    bool had_ = false, set_ = false;
};

// A marker in folder\ZylFX\ makes the plug-in write its line there. It is
// made after the first frame, so the window measures frames, not the
// compiler (slow on a loaded machine).
void ExpectLineUnder(const std::string& folder) {
    const std::string logFolder = folder + "\\ZylFX\\";
    std::time_t before = 0;
    RenderUntilLogExists(logFolder + "perf.log", [&] {
        ASSERT_TRUE(fs::create_directories(Native(logFolder + "perf_on")));
        before = std::time(nullptr);
    });
    ExpectOneRealLine(ReadFile(logFolder + "perf.log"), before, std::time(nullptr));
}

// The runner gives every test a process of its own, so the library loaded
// here builds its candidate folders from what the test sets up first.
class PerfLogInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        unsetenv("FX_PERF");
        unsetenv("OneDrive");
    }
    TempFolder root_{"zyli-perf-Zoë-"};  // within the ANSI code page, for the last case
};

TEST_F(PerfLogInProcess, MarkerInTheShellsDocumentsFolder) {
    const std::string documents = root_.path() + "\\Mes documents 文書";
    ASSERT_TRUE(fs::create_directories(Native(documents)));
    ScopedShellDocuments shell(documents);
    ASSERT_TRUE(shell.set());
    ExpectLineUnder(documents);
}

// OneDrive is looked at after the shell's folder (the Wine prefix's own,
// without a marker).
TEST_F(PerfLogInProcess, MarkerUnderOneDriveNamedInUtf8) {
    const std::string oneDrive = root_.path() + "\\OneDrive - Zoë 文書";
    setenv("OneDrive", oneDrive.c_str(), 1);
    ExpectLineUnder(oneDrive + "\\Documents");
}

// getenv gives Windows' variables in the ANSI code page, which is not UTF-8.
TEST_F(PerfLogInProcess, MarkerUnderOneDriveNamedInTheAnsiCodePage) {
    const std::string oneDrive = root_.path() + "\\OneDrive - Zoë";
    const std::wstring wide = Native(oneDrive).wstring();
    BOOL lost = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, &lost);
    if (GetACP() == CP_UTF8 || lost || size <= 1) GTEST_SKIP() << "the ANSI code page cannot spell " << oneDrive;
    std::string ansi(size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &ansi[0], size, nullptr, nullptr);
    ansi.pop_back();
    ASSERT_NE(ansi, oneDrive) << "the test needs a name whose bytes differ from its UTF-8";
    setenv("OneDrive", ansi.c_str(), 1);
    ExpectLineUnder(oneDrive + "\\Documents");
}

#endif

}  // namespace
