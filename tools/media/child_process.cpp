/*
 * Runs a program with its stdin and stdout on pipes or /dev/null and its stderr in a temporary
 * file. Start makes the descriptors, spawns the child and closes the child's ends; the caller then
 * uses Write and Read, closes stdin to signal the end of input, and calls Wait for the exit
 * status. ErrorText gives the tail of stderr, best read after Wait, when the child has stopped
 * writing. The destructor stops a child that nobody waited for.
 */
#include "tools/media/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tools {
namespace {

int AnonymousFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zyli-render-stderr-XXXXXX";
    int fd = mkostemp(&pattern[0], O_CLOEXEC);
    // Unlinked while open: the file has no name any more but lasts until its last descriptor
    // closes, so nothing is left behind even after a crash.
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

void CloseFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, int pipes, std::string* error) {
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->program_ = argv.at(0);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // With O_CLOEXEC the child keeps only the copies that dup2 makes. Otherwise it would also hold
    // the write end of its own stdin and never see the end of input.
    if (((pipes & kStdin) && pipe2(in, O_CLOEXEC) != 0) || ((pipes & kStdout) && pipe2(out, O_CLOEXEC) != 0)) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0) close(fd);
        return nullptr;
    }
    child->stdin_ = in[1];
    child->stdout_ = out[0];
    child->stderrFile_ = AnonymousFile();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes & kStdin) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (pipes & kStdout) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Without the file the child writes to the stderr it inherits, and ErrorText is empty.
    if (child->stderrFile_ >= 0) posix_spawn_file_actions_adddup2(&actions, child->stderrFile_, 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // we ignore it; the child must not inherit that
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group 0 puts the child in a process group of its own, so Ctrl-C in the terminal reaches this
    // tool and not the child.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int result = posix_spawnp(&child->pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop the child's ends: while it held out[1] open, Read would wait forever
    // instead of seeing the end of the output.
    for (int fd : {in[0], out[1]})
        if (fd >= 0) close(fd);
    if (result != 0) {
        // The pid is unspecified after a failed spawn; -1 keeps the destructor from signalling or
        // waiting for it.
        child->pid_ = -1;
        *error = "cannot run " + argv[0] + ": " + std::strerror(result);
        if (result == ENOENT) *error += " (Debian: apt-get install ffmpeg)";
        return nullptr;
    }
    return child;
}

ChildProcess::~ChildProcess() {
    CloseStdin();
    CloseStdout();
    if (pid_ > 0 && status_ < 0) {
        Terminate();
        Wait();
    }
    CloseFd(&stderrFile_);
}

bool ChildProcess::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(stdin_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Fills the whole buffer across short reads; a smaller result means that the output ended or a
// read failed.
size_t ChildProcess::Read(void* data, size_t size) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(stdout_, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

void ChildProcess::CloseStdin() { CloseFd(&stdin_); }
void ChildProcess::CloseStdout() { CloseFd(&stdout_); }

int ChildProcess::Wait() {
    // A negative status_ means not yet collected. The result is kept because a child can be reaped
    // only once.
    if (status_ >= 0 || pid_ <= 0) return status_;
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0) {
        if (errno != EINTR) return status_ = 1;
    }
    // A child killed by a signal gets 128 plus the signal's number, as in a shell: SIGTERM, 15,
    // gives 143.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

void ChildProcess::Terminate() {
    // Once the child is reaped its pid may belong to another process, so it is no longer
    // signalled.
    if (pid_ > 0 && status_ < 0) kill(pid_, SIGTERM);
}

std::string ChildProcess::ErrorText() const {
    if (stderrFile_ < 0) return "";
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        // The child shares this descriptor's file offset; pread leaves it alone, where read would
        // move the place the child writes next.
        const ssize_t n = pread(stderrFile_, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        at += n;
    }
    // The last few lines say what went wrong; keep the message short.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return text;
    size_t start = text.size();
    // Steps back one newline per round, six at most. With eight lines it stops at the newline
    // before the third; with six or fewer it runs out of newlines and the whole text is returned.
    for (int lines = 0; lines < 6 && start != std::string::npos && start > 0; ++lines)
        start = text.rfind('\n', start - 1);
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace tools
