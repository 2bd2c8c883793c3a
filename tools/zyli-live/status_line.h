// The one line of news the panel shows: what a key or button did goes to
// standard output, what went wrong to standard error.
#pragma once

#include <cstdio>
#include <string>

namespace zl {

class StatusLine {
public:
    void Say(const std::string& text) {
        text_ = text;
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    void Complain(const std::string& text) {
        text_ = text;
        std::fprintf(stderr, "zyli-live: %s\n", text.c_str());
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A run that cannot go on: the message on standard error, the exit status back.
inline int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "zyli-live: %s\n", message.c_str());
    return code;
}

// "20261214-183700", for the names of stills and recordings.
std::string TimeStamp();

}  // namespace zl
