// Faults of fresh GPU texture memory, for the plug-in under test. The test
// program exports its own glTexImage2D (support/driver_faults.list), which
// every texture allocation of the process, the plug-in's included, reaches
// before the driver's. While a scope below is alive:
// - allocations without data get random bytes, as a real GPU's fresh memory
//   holds (llvmpipe zero-fills, which hides a missing clear);
// - allocations of one size get no storage at all, so the framebuffer over
//   them is incomplete: a render target that cannot be made.
#pragma once

#include <cstdint>

namespace testsupport {

// False where the harness cannot interpose the driver (Windows).
bool TextureFaultsAvailable();

class ScopedGarbageTextureMemory {
public:
    explicit ScopedGarbageTextureMemory(uint32_t seed = 12345);
    ~ScopedGarbageTextureMemory();
    ScopedGarbageTextureMemory(const ScopedGarbageTextureMemory&) = delete;
    ScopedGarbageTextureMemory& operator=(const ScopedGarbageTextureMemory&) = delete;
};

class ScopedFailingTextureSize {
public:
    // Of the allocations of width x height, the first `skip` succeed, the next
    // `count` fail, later ones succeed again.
    ScopedFailingTextureSize(int width, int height, int skip = 0, int count = 1);
    ~ScopedFailingTextureSize();
    ScopedFailingTextureSize(const ScopedFailingTextureSize&) = delete;
    ScopedFailingTextureSize& operator=(const ScopedFailingTextureSize&) = delete;

    int failed() const;  // allocations refused so far
};

}  // namespace testsupport
