// Windows has no interposition of the driver: the faults are unavailable and
// the tests that need them skip.
#include "tests/support/shader_faults.h"

#if defined(_WIN32)

namespace testsupport {

bool ShaderFaultsAvailable() { return false; }
ScopedFailingShaderSource::ScopedFailingShaderSource(std::string, std::string) {}
ScopedFailingShaderSource::~ScopedFailingShaderSource() = default;
int ScopedFailingShaderSource::refused() const { return 0; }
ScopedMissingEntryPoint::ScopedMissingEntryPoint(std::string) {}
ScopedMissingEntryPoint::~ScopedMissingEntryPoint() = default;

}  // namespace testsupport

#endif
