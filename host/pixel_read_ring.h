// Read-back that does not wait for the frame it reads: each frame's colour is
// read into one of a small ring of pixel pack buffers right after it is drawn
// and copied out only frames later, when the driver has long finished it.
// Reads come back in the order they were started.
#pragma once

#include "host/gl_name.h"
#include "host/host_framebuffer.h"
#include "host/image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// RAII owner of a GL buffer name.
class Buffer : public GlName<&DeleteBufferName> {
public:
    Buffer() = default;
    static Buffer Create();

private:
    explicit Buffer(uint32_t id) : GlName(id) {}
};

class PixelReadRing {
public:
    // `depth` reads in flight at most. Needs the context current from here to the destructor.
    explicit PixelReadRing(int depth);

    // Starts reading `framebuffer`'s colour as RGBA8 at its present size;
    // the ring must not be full. The read framebuffer binding stays as it
    // was; no pixel pack buffer is bound after it or TakeOldest, as the host keeps it.
    void Start(const HostFramebuffer& framebuffer);

    // Copies the oldest read into `image` (sized as that read was) and frees
    // its place; the ring must not be empty. False when the driver cannot map
    // the buffer: `image` then holds no frame.
    bool TakeOldest(Image* image);

    int pending() const { return pending_; }
    bool full() const { return pending_ == int(slots_.size()); }
    // The place the next Start fills and the one TakeOldest empties, 0 .. depth-1,
    // for what the caller keeps beside each read.
    int nextSlot() const { return (oldest_ + pending_) % int(slots_.size()); }
    int oldestSlot() const { return oldest_; }

private:
    struct Slot {
        Buffer buffer;
        size_t capacity = 0;  // bytes the buffer holds
        int width = 0, height = 0;
    };
    std::vector<Slot> slots_;
    int oldest_ = 0;
    int pending_ = 0;
};

}  // namespace host
