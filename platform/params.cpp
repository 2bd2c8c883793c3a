/*
 * Stores parameter values so that they stay finite and in range: setters refuse non-finite input,
 * then clamp the rest. Defaults go in through the constructors unclamped.
 */
#include "platform/params.h"

#include "platform/ffgl_abi.h"

#include <algorithm>
#include <cmath>

namespace ffglqs {

// name_ is declared before displayName_, so the copy is taken before the string is moved from.
Param::Param(std::string name, uint32_t type, float defaultValue)
    : value_(defaultValue), name_(name), displayName_(std::move(name)), type_(type), default_(defaultValue) {}

const std::vector<std::string>& Param::GetLabels() const {
    static const std::vector<std::string> none;
    return none;
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float defaultValue, float min, float max) {
    return std::make_shared<ParamRange>(std::move(name), defaultValue, min, max);
}

ParamRange::ParamRange(std::string name, float defaultValue, float min, float max)
    : Param(std::move(name), ffgl::kTypeStandard, defaultValue), min_(min), max_(max) {}

bool ParamRange::SetValue(float value) {
    // Tested before the clamp because NaN compares false with both bounds and would pass through
    // it.
    if (!std::isfinite(value)) return false;
    value_ = std::clamp(value, min_, max_);
    return true;
}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, std::vector<std::string> labels,
                                                 uint32_t defaultIndex) {
    return std::make_shared<ParamOption>(std::move(name), std::move(labels), defaultIndex);
}

ParamOption::ParamOption(std::string name, std::vector<std::string> labels, uint32_t defaultIndex)
    : Param(std::move(name), ffgl::kTypeOption, static_cast<float>(defaultIndex)), labels_(std::move(labels)) {}

// Three labels give 2; the empty case is split off because size() - 1 would wrap around.
float ParamOption::GetMax() const { return labels_.empty() ? 0.0f : static_cast<float>(labels_.size() - 1); }

bool ParamOption::SetValue(float value) {
    if (!std::isfinite(value)) return false;
    // Clamped but not rounded: 1.4 stays 1.4.
    value_ = std::clamp(value, 0.0f, GetMax());
    return true;
}

}  // namespace ffglqs
