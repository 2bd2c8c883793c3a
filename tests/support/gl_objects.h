// Which GL object names are alive in the current context: a snapshot to tell
// what a plug-in created, shared or left behind.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace testsupport {

struct GLObjects {
    std::set<uint32_t> programs, textures, framebuffers, buffers, vertexArrays;

    // Scans names 1..limit of each kind.
    static GLObjects Snapshot(uint32_t limit = 4096);

    // "textures {7, 9}; programs {12}" for what `this` has beyond `base`, or "".
    std::string Beyond(const GLObjects& base) const;
};

}  // namespace testsupport
