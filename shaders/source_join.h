// Joins string constants at compile time, for GLSL that two passes share:
// JoinSource(head, shared, main) is one null-terminated array, made before any
// code runs, so a pass's source stays a plain `const char*`.
#pragma once

#include <array>
#include <cstddef>

namespace fx {

template <size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> JoinSource(const char (&... parts)[N]) {
    std::array<char, (N + ...) - sizeof...(N) + 1> joined{};
    size_t at = 0;
    auto append = [&](const char* part, size_t length) {
        for (size_t i = 0; i + 1 < length; ++i) joined[at++] = part[i];  // each without its terminator
    };
    (append(parts, N), ...);
    return joined;  // value-initialised: ends in '\0'
}

}  // namespace fx
