/*
 * Keeps one entry per distinct text with a count, in a vector that is searched from the front and
 * so stays in first-seen order. Add feeds it and Lines prints it.
 */
#include "tools/core/problem_collector.h"

#include <algorithm>

namespace tools {

std::vector<std::string> ProblemCollector::Add(const std::vector<std::string>& problems) {
    std::vector<std::string> fresh;
    for (const std::string& text : problems) {
        auto known = std::find_if(seen_.begin(), seen_.end(), [&](const Problem& p) { return p.text == text; });
        if (known != seen_.end()) {
            ++known->count;
        } else if (seen_.size() < limit_) {
            // Stored at once, so a new text that comes twice in the same batch is returned once
            // and counted twice.
            seen_.push_back({text, 1});
            fresh.push_back(text);
        }
    }
    return fresh;
}

std::vector<std::string> ProblemCollector::Lines() const {
    std::vector<std::string> lines;
    for (const Problem& p : seen_)
        lines.push_back(p.text + (p.count > 1 ? " (" + std::to_string(p.count) + " times)" : ""));
    return lines;
}

}  // namespace tools
