// A program started with an argument vector (posix_spawnp, never a shell, so
// no file name can change the command), with optional pipes to its standard
// input and from its standard output. Its standard error goes to an unnamed
// temporary file, read back for messages when it fails. It runs in a process
// group of its own so a Ctrl-C reaches only zyli-render, which then cleans up.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tools {

class ChildProcess {
public:
    enum Pipes { kNone = 0, kStdin = 1, kStdout = 2 };

    // False when the program cannot be started; `error` names it and why.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv, int pipes, std::string* error);
    ~ChildProcess();  // closes the pipes, ends the program if still running and reaps it

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program stopped reading (EPIPE) or another write error.
    bool Write(const void* data, size_t size);
    // Reads until `size` bytes or the end of its output; returns the bytes read.
    size_t Read(void* data, size_t size);

    void CloseStdin();
    void CloseStdout();
    // Waits for the end; the exit status, or 128 + signal when killed.
    int Wait();
    void Terminate();  // SIGTERM, for a program no longer wanted

    // The last lines it wrote to standard error, trimmed (for messages).
    std::string ErrorText() const;
    const std::string& program() const { return program_; }

private:
    ChildProcess() = default;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderrFile_ = -1;
    int status_ = -1;
    std::string program_;
};

}  // namespace tools
