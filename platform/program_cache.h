// Linked programs shared by every shader object that compiles the same sources
// in the same GL context: a host that runs the effect on several layers links
// each program once. Reference-counted; process-wide, guarded by one mutex.
#pragma once

#include <cstdint>
#include <string>

namespace zyl {

struct ProgramCacheEntry {
    void* context;
    std::string key;
    uint32_t program;
    int32_t references;
};

// The byte string two compiles must share to share a program: the texts and
// the transform-feedback varyings, each ended by a separator byte.
std::string ProgramSourceKey(const char* vertex, const char* geometry, const char* fragment,
                             const char* const* varyings, int varyingCount);

// Finds a live entry for (context, key) and takes a reference to it; entries
// whose program is no longer a program in the current context are skipped.
ProgramCacheEntry* ProgramCacheAcquire(void* context, const std::string& key);

// Adds a freshly linked program with one reference.
ProgramCacheEntry* ProgramCacheAdd(void* context, std::string key, uint32_t program);

// Drops one reference; the last one removes the entry and deletes its program.
void ProgramCacheRelease(ProgramCacheEntry* entry);

// Live entries, for diagnostics and tests of the plug-in's own build.
size_t ProgramCacheSize();

}  // namespace zyl
