/*
 * Decides for the whole process whether logging is on and into which folder. Refresh asks a
 * PerfSystem, in production the RealSystem below, and keeps the answer until the next reading is
 * due.
 */
#include "diagnostics/perf_settings.h"

#include "diagnostics/perf_files.h"
#include "diagnostics/perf_folders.h"

#include <cstdlib>

namespace diag {
namespace {

constexpr double kRereadSeconds = 3.0;
constexpr double kClockResetSeconds = 10.0;

class RealSystem final : public PerfSystem {
public:
    bool IsDefined(const char* variable) const override { return std::getenv(variable) != nullptr; }
    const std::vector<std::string>& CandidateFolders() const override { return PerfFolders(); }

    // Marker paths are made once with the candidate list: a look allocates nothing.
    bool HasMarker(size_t index) const override {
        const std::vector<std::string>& folders = PerfFolders();
        // The candidate list changes only from empty to filled, so comparing sizes is enough to
        // notice that the paths must be made again.
        if (markers_.size() != folders.size()) {
            markers_.clear();
            for (const std::string& folder : folders) markers_.push_back(ToNativePath(folder + "perf_on"));
        }
        return index < markers_.size() && NativePathExists(markers_[index]);
    }

private:
    mutable std::vector<NativePath> markers_;
};

}  // namespace

const PerfSystem& RealPerfSystem() {
    static const RealSystem system;
    return system;
}

void PerfSettings::Refresh(double now, const PerfSystem& system) {
    // With nextCheck_ at 103, a call at 101 returns early; a call at 50 finds it 53 seconds ahead
    // and reads again, instead of waiting for the clock to catch up.
    if (now < nextCheck_ && nextCheck_ - now <= kClockResetSeconds) return;
    nextCheck_ = now + kRereadSeconds;

    enabled_ = system.IsDefined("FX_PERF");  // its value does not matter
    folder_.clear();
    const std::vector<std::string>& candidates = system.CandidateFolders();
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (system.HasMarker(i)) {
            enabled_ = true;
            folder_ = candidates[i];
            return;
        }
    }
    // Reached only when no folder holds a marker, so enabled_ here comes from the variable alone.
    if (enabled_ && !candidates.empty()) folder_ = candidates.front();
}

PerfSettings& ProcessPerfSettings() {
    static PerfSettings settings;
    return settings;
}

}  // namespace diag
