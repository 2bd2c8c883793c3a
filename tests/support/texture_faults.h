// Faults of fresh GPU texture memory, for the plug-in under test. Every
// texture allocation of the process, the plug-in's included, reaches the
// test's glTexImage2D before the driver's: on POSIX the test program exports
// it (support/driver_faults.list), on Windows the import tables of the
// program and of each library it loads point at it. While a scope below is
// alive:
// - allocations without data get random bytes, as a real GPU's fresh memory
//   holds (llvmpipe zero-fills, which hides a missing clear);
// - allocations of one size get no storage at all, so the framebuffer over
//   them is incomplete: a render target that cannot be made.
#pragma once

#include <cstdint>

namespace testsupport {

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
