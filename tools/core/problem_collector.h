// The GL problems a plug-in caused (what host::Session::TakeProblems hands
// over), gathered over a run for both tools: each once, with how often it
// came, in the order first seen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

class ProblemCollector {
public:
    struct Problem {
        std::string text;
        int count = 0;
    };

    // A plug-in that breaks the contract every frame raises the same few
    // problems again and again; past `limit` distinct ones, new ones are
    // only counted.
    explicit ProblemCollector(size_t limit) : limit_(limit) {}

    // Returns the ones not seen before, for a tool that tells them as they come.
    std::vector<std::string> Add(const std::vector<std::string>& problems);

    bool empty() const { return seen_.empty(); }
    const std::vector<Problem>& seen() const { return seen_; }
    // Each as first seen, with "(N times)" after one that came again.
    std::vector<std::string> Lines() const;

private:
    size_t limit_;
    std::vector<Problem> seen_;
};

}  // namespace tools
