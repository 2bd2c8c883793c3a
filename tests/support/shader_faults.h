// Shader compiles that fail, for the plug-in under test. The test program
// stands in for the GL loader GLEW asks for its entry points (exported on
// POSIX, support/driver_faults.list; wglGetProcAddress patched into the import
// tables on Windows), so the plug-in's glShaderSource passes through here
// first. While a scope below is alive, every shader source containing a
// marker is swapped for one that does not compile, or has the marker replaced
// by a broken `replacement` when one is given. The same loader can also
// pretend an entry point is missing.
#pragma once

#include <string>

namespace testsupport {

class ScopedFailingShaderSource {
public:
    explicit ScopedFailingShaderSource(std::string marker, std::string replacement = "");
    ~ScopedFailingShaderSource();
    ScopedFailingShaderSource(const ScopedFailingShaderSource&) = delete;
    ScopedFailingShaderSource& operator=(const ScopedFailingShaderSource&) = delete;

    int refused() const;  // sources swapped so far
};

// While alive, every shader source containing `marker` has it replaced by
// `replacement`, which compiles: a test's own form of a pass to compare the
// plug-in's with. Shares the loader with the scope above; one at a time.
class ScopedShaderSourceEdit {
public:
    ScopedShaderSourceEdit(std::string marker, std::string replacement);

    int edited() const { return swap_.refused(); }  // sources edited so far

private:
    ScopedFailingShaderSource swap_;  // with a replacement, the swap is this edit
};

// While alive, GLEW's loader finds no entry point called `name`, as on a
// driver that lacks it.
class ScopedMissingEntryPoint {
public:
    explicit ScopedMissingEntryPoint(std::string name);
    ~ScopedMissingEntryPoint();
    ScopedMissingEntryPoint(const ScopedMissingEntryPoint&) = delete;
    ScopedMissingEntryPoint& operator=(const ScopedMissingEntryPoint&) = delete;
};

}  // namespace testsupport
