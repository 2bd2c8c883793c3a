/*
 * Keeps a process-wide list of programs so that equal sources in one context share a GL program. A
 * caller builds a key, tries to acquire an entry, and adds its own program when nothing matches;
 * each successful acquire or add is paired with one release. The mutex guards both the list and
 * the reference counts.
 */
#include "platform/program_cache.h"

#include "platform/gl.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zyl {
namespace {

struct Cache {
    std::mutex mutex;
    std::vector<ProgramCacheEntry*> entries;
};

// Created on first use and never destroyed: entries may outlive any instance
// and the process may unload us while a host still holds contexts.
Cache& TheCache() {
    static Cache* cache = new Cache();
    return *cache;
}

}  // namespace

// Null and empty texts give the same key. The separators keep the pair "ab", "c" apart from "a",
// "bc", which would otherwise join to the same bytes.
std::string ProgramSourceKey(const char* vertex, const char* geometry, const char* fragment,
                             const char* const* varyings, int varyingCount) {
    const std::string v = vertex ? vertex : "";
    const std::string g = geometry ? geometry : "";
    const std::string f = fragment ? fragment : "";
    std::string key;
    key.reserve(v.size() + g.size() + f.size() + 3 + 16);
    key.append(v).push_back('\x01');
    key.append(g).push_back('\x01');
    key.append(f).push_back('\x01');
    for (int i = 0; i < varyingCount; ++i) key.append(varyings[i]).push_back('\x02');
    return key;
}

ProgramCacheEntry* ProgramCacheAcquire(void* context, const std::string& key) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (ProgramCacheEntry* e : cache.entries) {
        if (e->context != context || e->key != key) continue;
        if (!glIsProgram(e->program)) continue;  // the context went away, or the name was reused
        e->references += 1;
        return e;
    }
    return nullptr;
}

// Equal keys are not merged: two threads that both missed in Acquire each add an entry, and each
// entry later deletes its own program.
ProgramCacheEntry* ProgramCacheAdd(void* context, std::string key, uint32_t program) {
    auto* entry = new ProgramCacheEntry{context, std::move(key), program, 1};
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.entries.push_back(entry);
    return entry;
}

void ProgramCacheRelease(ProgramCacheEntry* entry) {
    if (!entry) return;
    Cache& cache = TheCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        const int32_t before = entry->references;
        entry->references -= 1;
        // From two references the count falls to 1 and the entry stays; from one it falls to 0 and
        // the entry goes.
        if (before > 1) return;
        auto it = std::find(cache.entries.begin(), cache.entries.end(), entry);
        if (it != cache.entries.end()) cache.entries.erase(it);
    }
    // Once out of the list the entry can't be acquired again, so this part runs without the lock.
    if (glIsProgram(entry->program)) glDeleteProgram(entry->program);
    delete entry;
}

size_t ProgramCacheSize() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.entries.size();
}

}  // namespace zyl
