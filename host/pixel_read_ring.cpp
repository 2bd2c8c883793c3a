#include "host/pixel_read_ring.h"

#include "host/gl_api.h"

#include <cstring>

namespace host {
namespace {

// Binds a pixel pack buffer for its scope. The host keeps none bound, so
// none is bound after it, without a query a frame to say so.
class ScopedPackBuffer {
public:
    explicit ScopedPackBuffer(GLuint buffer) { glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer); }
    ~ScopedPackBuffer() { glBindBuffer(GL_PIXEL_PACK_BUFFER, 0); }
};

}  // namespace

Buffer Buffer::Create() {
    GLuint name = 0;
    glGenBuffers(1, &name);
    return Buffer(name);
}

PixelReadRing::PixelReadRing(int depth) : slots_(size_t(depth > 0 ? depth : 1)) {
    for (Slot& slot : slots_) slot.buffer = Buffer::Create();
}

void PixelReadRing::Start(const HostFramebuffer& framebuffer) {
    Slot& slot = slots_[size_t(nextSlot())];
    slot.width = framebuffer.width();
    slot.height = framebuffer.height();
    const size_t bytes = size_t(slot.width) * size_t(slot.height) * 4;
    ScopedPackBuffer bound(slot.buffer.id());
    // Storage only when the frame grows: a stream of same-sized frames reuses it.
    if (bytes > slot.capacity) {
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        slot.capacity = bytes;
    }
    framebuffer.ReadRGBA8Into(nullptr);  // into the bound buffer, from offset 0
    ++pending_;
}

bool PixelReadRing::TakeOldest(Image* image) {
    Slot& slot = slots_[size_t(oldest_)];
    image->SizeFor(slot.width, slot.height);
    const size_t bytes = image->rgba.size();
    ScopedPackBuffer bound(slot.buffer.id());
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
    if (mapped) {
        std::memcpy(image->rgba.data(), mapped, bytes);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    oldest_ = (oldest_ + 1) % int(slots_.size());
    --pending_;
    return mapped != nullptr;
}

}  // namespace host
