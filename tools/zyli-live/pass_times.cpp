/*
 * Routes the process's standard error through a pipe and picks out the pass time reports on the
 * way. Start puts the pipe in place of fd 2 and runs Copy on a thread, which writes each line to
 * the saved real stream and hands it to Add. Add can also be called from other threads, so a mutex
 * guards the reports until Take empties them. Settle lets a caller wait for the reader before
 * taking, and the destructor restores fd 2 before it joins the thread.
 */
#include "tools/zyli-live/pass_times.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace zl {

bool ParsePassReport(const std::string& line, PassReport* report) {
    const std::string prefix = "passes ms:";
    const size_t at = line.find(prefix);
    if (at == std::string::npos) return false;
    std::istringstream pairs(line.substr(at + prefix.size()));
    PassReport parsed;
    std::string name;
    while (pairs >> name) {
        float ms = 0.0f;
        // A name without a number after it fails the whole line, so names and ms stay the same
        // length: "passes ms: blur 1.5 glow" gives nothing, not one pair.
        if (!(pairs >> ms)) return false;
        parsed.names.push_back(name);
        parsed.ms.push_back(ms);
    }
    if (parsed.names.empty()) return false;
    *report = std::move(parsed);
    return true;
}

bool StderrPassTimes::Start() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    std::fflush(stderr);
    // Asks for a number of 3 or more, so the copy can't land on a standard descriptor that happens
    // to be closed.
    realStderr_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (realStderr_ < 0 || dup2(ends[1], 2) < 0) {
        if (realStderr_ >= 0) close(realStderr_);
        realStderr_ = -1;
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    close(ends[1]);  // fd 2 is the only write end now
    readEnd_ = ends[0];
    thread_ = std::thread(&StderrPassTimes::Copy, this);
    return true;
}

StderrPassTimes::~StderrPassTimes() {
    if (!thread_.joinable()) return;
    std::fflush(stderr);
    dup2(realStderr_, 2);
    stopping_ = true;
    // The pipe and the saved stream stay open until the join, as Copy uses both up to its last
    // line.
    thread_.join();
    close(readEnd_);
    close(realStderr_);
}

void StderrPassTimes::Add(const std::string& line) {
    PassReport report;
    if (!ParsePassReport(line, &report)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(std::move(report));
}

void StderrPassTimes::Settle() {
    if (!thread_.joinable()) return;
    std::fflush(stderr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int waiting = 1;
    while (std::chrono::steady_clock::now() < until) {
        if (ioctl(readEnd_, FIONREAD, &waiting) != 0) return;
        // busy_ goes up before the read that empties the pipe and down after the reports are
        // stored, so the pipe has to be looked at first and the flag second.
        if (waiting == 0 && !busy_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::vector<PassReport> StderrPassTimes::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PassReport> taken;
    taken.swap(reports_);
    return taken;
}

// Until the write end closes, or the stream is handed back and nothing more
// is waiting (a child process may still hold a copy of the write end).
void StderrPassTimes::Copy() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd waiting{readEnd_, POLLIN, 0};
        const int ready = poll(&waiting, 1, 50);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (stopping_) break;
            continue;
        }
        busy_ = true;
        ssize_t got = -1;
        if (ready > 0)
            do got = read(readEnd_, buffer, sizeof buffer);
            while (got < 0 && errno == EINTR);
        if (got <= 0) {
            busy_ = false;
            break;
        }
        pending.append(buffer, size_t(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            (void)!write(realStderr_, pending.data(), end + 1);
            Add(line);
        }
        busy_ = false;
    }
    if (!pending.empty()) {
        (void)!write(realStderr_, pending.data(), pending.size());
        Add(pending);
    }
}

}  // namespace zl
