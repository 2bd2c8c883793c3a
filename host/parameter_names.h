// The names a host shows for one instance's parameters: the display name
// asked with the instance (code 51), the parameter's name where that answer
// is empty or refused, and re-read for each parameter that a parameter event
// (code 46) names, so names a plug-in changes at run time show.
#pragma once

#include "host/plugin.h"

#include <array>
#include <string>
#include <vector>

namespace host {

class ParameterNames {
public:
    // Reads every parameter's name and shown name; false when the count (4)
    // or a name (5) fails.
    bool Read(Plugin& plugin, Instance instance);

    // Collects the instance's pending parameter events and re-reads the shown
    // name of each parameter they name; returns how many shown names changed.
    int Refresh(Plugin& plugin, Instance instance);

    size_t size() const { return names_.size(); }
    const std::string& name(size_t index) const { return names_[index]; }
    const std::string& shown(size_t index) const { return shown_[index]; }

private:
    std::string ShownName(Plugin& plugin, Instance instance, uint32_t index) const;

    std::vector<std::string> names_;
    std::vector<std::string> shown_;
    std::array<ffgl::ParamEvent, 64> events_{};
};

}  // namespace host
