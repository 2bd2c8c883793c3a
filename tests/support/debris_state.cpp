/*
 * Finds a debris simulation's float textures by shape alone and copies their texels to and from
 * Piece records on the CPU. Find gathers the names of one instance, and Read and Write then index
 * that list by side and state. PaintAtlases works apart from it, matching atlases by their own
 * shape. Each of these GL operations rebinds unit 0 under a KeepTextureBinding, so a current
 * context is needed.
 */
#include "tests/support/debris_state.h"

#include "host/gl_api.h"
#include "tests/support/gl_objects.h"

namespace testsupport {
namespace {

// Puts back the binding of unit 0 the host had, so the contract check after
// the next plug-in call sees its own state.
class KeepTextureBinding {
public:
    KeepTextureBinding() {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit_);
        // The binding query answers for the active unit, so unit 0 is selected before it.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    }
    ~KeepTextureBinding() {
        // Rebinds while unit 0 is still active; switching units first would put the texture on the
        // host's unit.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glActiveTexture(static_cast<GLenum>(unit_));
    }

private:
    GLint unit_ = 0, texture_ = 0;
};

// Binds `name` to unit 0's 2D target and tells whether it is a w x h texture of `format`.
bool HasShape(uint32_t name, GLint w, GLint h, GLint format) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0, height = 0, internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    return width == w && height == h && internal == format;
}

}  // namespace

DebrisState DebrisState::Find(int instance) {
    DebrisState state;
    KeepTextureBinding keep;
    size_t seen = 0;
    for (uint32_t name : GLObjects::Snapshot().textures) {  // ascending: side 0 was made first
        if (!HasShape(name, 96, 1, GL_RGBA32F)) continue;
        // Counts every match, even those of other instances: the ninth has seen 8, and 8 / 8 gives
        // instance 1.
        if (seen++ / 8 == size_t(instance)) state.names_.push_back(name);
    }
    return state;
}

int DebrisState::PaintAtlases(const std::vector<uint8_t>& rgba) {
    KeepTextureBinding keep;
    int painted = 0;
    for (uint32_t name : GLObjects::Snapshot().textures) {
        if (!HasShape(name, kAtlasWidth, kAtlasHeight, GL_RGBA8)) continue;
        // Writes to the texture HasShape left bound; rgba must hold 384 * 256 * 4 = 393216 bytes.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasWidth, kAtlasHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        ++painted;
    }
    return painted;
}

std::vector<Piece> DebrisState::Read(int side) const {
    std::vector<Piece> pieces(96);
    KeepTextureBinding keep;
    std::vector<float> texels(96 * 4);
    for (int t = 0; t < 4; ++t) {
        // Side 1, state 2 is names_[6]; the index is unchecked, so Exists() must hold and side be
        // 0 or 1.
        glBindTexture(GL_TEXTURE_2D, names_[size_t(side * 4 + t)]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        // Texels are packed RGBA: piece 5, component 2 is float 22.
        for (size_t i = 0; i < 96; ++i)
            for (size_t c = 0; c < 4; ++c) pieces[i].s[t][c] = texels[i * 4 + c];
    }
    return pieces;
}

// Needs at least 96 pieces and replaces all four states of the side.
void DebrisState::Write(int side, const std::vector<Piece>& pieces) const {
    KeepTextureBinding keep;
    std::vector<float> texels(96 * 4);
    for (int t = 0; t < 4; ++t) {
        for (size_t i = 0; i < 96; ++i)
            for (size_t c = 0; c < 4; ++c) texels[i * 4 + c] = pieces[i].s[t][c];
        glBindTexture(GL_TEXTURE_2D, names_[size_t(side * 4 + t)]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 96, 1, GL_RGBA, GL_FLOAT, texels.data());
    }
}

}  // namespace testsupport
