// The plug-in's pass times for the panel. A plug-in that times its passes
// prints "passes ms: NAME VALUE NAME VALUE ..." lines, on the process's
// standard error or through the host's log callback; the tool reads both.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zl {

struct PassReport {
    std::vector<std::string> names;
    std::vector<float> ms;  // per frame, one for each name
};

// The report in a line that holds "passes ms:"; false for any other line and
// for one whose pairs do not parse.
bool ParsePassReport(const std::string& line, PassReport* report);

// While started, the process's standard error goes through a pipe: a thread
// passes every line on to the real stream unchanged and keeps the reports.
class StderrPassTimes {
public:
    StderrPassTimes() = default;
    ~StderrPassTimes();  // the real stream back, every line passed on
    StderrPassTimes(const StderrPassTimes&) = delete;
    StderrPassTimes& operator=(const StderrPassTimes&) = delete;

    bool Start();                       // false: the stream stays as it was
    void Add(const std::string& line);  // a line from elsewhere (the log callback)
    std::vector<PassReport> Take();  // the reports since the last call, oldest first
    bool started() const { return thread_.joinable(); }
    // Waits (at most a second) until what was written so far has been read.
    void Settle();

private:
    void Copy();

    int realStderr_ = -1, readEnd_ = -1;
    std::atomic<bool> stopping_{false}, busy_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<PassReport> reports_;
};

}  // namespace zl
