#include "host/parameter_names.h"

namespace host {

bool ParameterNames::Read(Plugin& plugin, Instance instance) {
    names_.clear();
    shown_.clear();
    const uint32_t count = plugin.ParameterCount();
    if (count == ffgl::kFail || count > 10000) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = plugin.ParameterName(i);
        if (!name) return false;
        names_.push_back(name);
        shown_.push_back(ShownName(plugin, instance, i));
    }
    Refresh(plugin, instance);  // events raised so far: the names just read may be stale already
    return true;
}

int ParameterNames::Refresh(Plugin& plugin, Instance instance) {
    int changed = 0;
    // A full array may mean more are pending; a bounded number of rounds
    // keeps a plug-in that never runs dry from holding the host.
    for (int round = 0; round < 16; ++round) {
        const uint32_t count = plugin.ParameterEvents(instance, events_.data(), uint32_t(events_.size())).value_or(0);
        for (uint32_t e = 0; e < count; ++e) {
            const uint32_t index = events_[e].index;
            if (index >= shown_.size()) continue;
            std::string shown = ShownName(plugin, instance, index);
            if (shown == shown_[index]) continue;
            shown_[index] = std::move(shown);
            ++changed;
        }
        if (count < events_.size()) break;
    }
    return changed;
}

std::string ParameterNames::ShownName(Plugin& plugin, Instance instance, uint32_t index) const {
    std::string shown = plugin.ParameterDisplayName(index, instance).value_or("");
    return shown.empty() ? names_[index] : shown;
}

}  // namespace host
