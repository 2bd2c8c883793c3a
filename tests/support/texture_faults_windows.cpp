// Windows has no interposition of the driver: the faults are unavailable and
// the tests that need them skip.
#include "tests/support/texture_faults.h"

#if defined(_WIN32)

namespace testsupport {

bool TextureFaultsAvailable() { return false; }
ScopedGarbageTextureMemory::ScopedGarbageTextureMemory(uint32_t) {}
ScopedGarbageTextureMemory::~ScopedGarbageTextureMemory() = default;
ScopedFailingTextureSize::ScopedFailingTextureSize(int, int, int, int) {}
ScopedFailingTextureSize::~ScopedFailingTextureSize() = default;
int ScopedFailingTextureSize::failed() const { return 0; }

}  // namespace testsupport

#endif
