/*
 * Probes a range of object names with the glIs* queries and sorts the hits into one set per kind;
 * two such snapshots can then be subtracted as text. Snapshot needs a current context, while
 * Beyond works on the stored sets alone.
 */
#include "tests/support/gl_objects.h"

#include "host/gl_api.h"

#include <algorithm>

namespace testsupport {

GLObjects GLObjects::Snapshot(uint32_t limit) {
    GLObjects o;
    // Name 0 is never an object. A texture or buffer name that was generated but not yet bound
    // does not count as alive.
    for (GLuint n = 1; n <= limit; ++n) {
        if (glIsProgram(n)) o.programs.insert(n);
        if (glIsTexture(n)) o.textures.insert(n);
        if (glIsFramebuffer(n)) o.framebuffers.insert(n);
        if (glIsBuffer(n)) o.buffers.insert(n);
        if (glIsVertexArray(n)) o.vertexArrays.insert(n);
    }
    return o;
}

std::string GLObjects::Beyond(const GLObjects& base) const {
    std::string out;
    auto add = [&](const char* kind, const std::set<uint32_t>& mine, const std::set<uint32_t>& theirs) {
        std::string names;
        for (uint32_t n : mine)
            if (!theirs.count(n)) names += (names.empty() ? "" : ", ") + std::to_string(n);
        if (!names.empty()) out += (out.empty() ? "" : "; ") + std::string(kind) + " {" + names + "}";
    };
    add("programs", programs, base.programs);
    add("textures", textures, base.textures);
    add("framebuffers", framebuffers, base.framebuffers);
    add("buffers", buffers, base.buffers);
    add("vertex arrays", vertexArrays, base.vertexArrays);
    return out;
}

}  // namespace testsupport
