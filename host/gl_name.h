// One GL object's name, deleted with its owner: the host's textures,
// framebuffers and buffers each hold one. Moved, never copied; a name of 0
// is no object. Needs the context current wherever an owner ends.
#pragma once

#include <cstdint>
#include <utility>

namespace host {

void DeleteTextureName(uint32_t name);
void DeleteFramebufferName(uint32_t name);
void DeleteBufferName(uint32_t name);

template <void (*Delete)(uint32_t)>
class GlName {
public:
    GlName() = default;
    ~GlName() { Reset(0); }
    GlName(GlName&& other) noexcept : id_(std::exchange(other.id_, 0u)) {}
    GlName& operator=(GlName&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.id_, 0u));
        return *this;
    }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;

    uint32_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

protected:
    explicit GlName(uint32_t id) : id_(id) {}

private:
    void Reset(uint32_t id) {
        if (id_) Delete(id_);
        id_ = id;
    }
    uint32_t id_ = 0;
};

}  // namespace host
