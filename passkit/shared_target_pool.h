// Process-wide pool of GL_RGBA8 render targets, shared by every instance that
// renders in the same GL context: several layers at one render size hold one
// full-size target between them.
#pragma once

#include "platform/render_target.h"

#include <cstddef>

namespace fx {

struct SharedTarget;

// An instance's hold on one pooled target.
class SharedTargetSlot {
public:
    SharedTargetSlot() = default;
    ~SharedTargetSlot();
    SharedTargetSlot(const SharedTargetSlot&) = delete;
    SharedTargetSlot& operator=(const SharedTargetSlot&) = delete;

    // True when the slot holds a valid width x height target of the current
    // context afterwards; on failure the slot is empty.
    bool Acquire(int width, int height);
    void Release();

    const ffglex::RenderTarget* Target() const;

private:
    SharedTarget* entry_ = nullptr;
};

// Live pool entries (all contexts), for tests and diagnostics.
size_t SharedTargetPoolSize();

}  // namespace fx
