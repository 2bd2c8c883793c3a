/*
 * Hands out render targets by reference count: slots that ask for the same size in the same GL
 * context share one entry. Acquire keeps a matching entry, else joins one from the pool, else
 * makes a new one. The last slot to let go removes the entry from the pool and deletes it.
 */
#include "passkit/shared_target_pool.h"

#include "platform/gl_context_key.h"

#include <algorithm>
#include <vector>

namespace fx {

struct SharedTarget {
    void* context = nullptr;
    int width = 0, height = 0;
    GLenum format = GL_RGBA8;
    int references = 0;
    ffglex::RenderTarget target;
};

namespace {

// Touched only from host calls on the render thread, so no lock. Never
// destroyed: entries of a context the host tore down must not be deleted at exit.
std::vector<SharedTarget*>& Pool() {
    static auto* pool = new std::vector<SharedTarget*>();
    return *pool;
}

bool Matches(const SharedTarget* e, void* context, int width, int height) {
    return e->context == context && e->width == width && e->height == height && e->format == GL_RGBA8 &&
           e->target.IsMade();
}

}  // namespace

SharedTargetSlot::~SharedTargetSlot() { Release(); }

bool SharedTargetSlot::Acquire(int width, int height) {
    void* context = ffglex::CurrentContextKey();
    if (entry_ && Matches(entry_, context, width, height)) return true;
    // The old hold goes first, so a failure below leaves the slot empty. With two slots on one
    // 1920x1080 entry, one moving to 1280x720 drops the count from 2 to 1 and the other keeps its
    // target.
    Release();

    for (SharedTarget* e : Pool()) {
        if (!Matches(e, context, width, height)) continue;
        e->references += 1;
        entry_ = e;
        return true;
    }

    auto* e = new SharedTarget();
    e->context = context;
    e->width = width;
    e->height = height;
    e->references = 1;
    if (!e->target.Create(width, height, GL_RGBA8)) {
        delete e;
        return false;
    }
    Pool().push_back(e);
    entry_ = e;
    return true;
}

void SharedTargetSlot::Release() {
    SharedTarget* e = entry_;
    if (!e) return;
    // Cleared first, so a second Release, such as the destructor's after an explicit one, does
    // nothing.
    entry_ = nullptr;
    e->references -= 1;
    if (e->references > 0) return;
    auto& pool = Pool();
    pool.erase(std::remove(pool.begin(), pool.end(), e), pool.end());
    e->target.Release();
    delete e;
}

const ffglex::RenderTarget* SharedTargetSlot::Target() const { return entry_ ? &entry_->target : nullptr; }

size_t SharedTargetPoolSize() { return Pool().size(); }

}  // namespace fx
