// Whether the performance log is on, and where it goes: read from FX_PERF and
// the "perf_on" markers at most every three seconds for the whole process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace diag {

// What a settings reading asks of the system. The plug-in answers from the
// real environment and file system; tests answer from a table.
class PerfSystem {
public:
    virtual ~PerfSystem() = default;
    virtual bool IsDefined(const char* variable) const = 0;
    virtual const std::vector<std::string>& CandidateFolders() const = 0;
    // Whether candidate folder `index` holds a file or folder "perf_on".
    virtual bool HasMarker(size_t index) const = 0;
};

// The real environment, PerfFolders() and the file system.
const PerfSystem& RealPerfSystem();

// The process-wide reading, shared by every instance.
class PerfSettings {
public:
    // Reads afresh when the last reading is three seconds old, or when its
    // next time lies more than ten seconds ahead (the clock went back).
    void Refresh(double now, const PerfSystem& system);

    bool enabled() const { return enabled_; }
    // Folder for "perf.log": the first folder holding a marker, else the
    // first candidate (FX_PERF alone), else empty.
    const std::string& folder() const { return folder_; }

private:
    double nextCheck_ = 0.0;
    bool enabled_ = false;
    std::string folder_;
};

PerfSettings& ProcessPerfSettings();

}  // namespace diag
