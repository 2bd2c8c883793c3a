// Host parameters: range parameters in real units and option parameters whose
// value is the selected label's index. Names double as uniform names in every
// assembled shader text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ffglqs {

class Param {
public:
    virtual ~Param() = default;

    const std::string& GetName() const { return name_; }
    const std::string& GetDisplayName() const { return displayName_; }
    void SetDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
    uint32_t GetType() const { return type_; }
    float GetDefault() const { return default_; }
    float GetValue() const { return value_; }

    // Refuses NaN and infinity (returns false, value unchanged): a non-finite
    // value would reach the shaders and poison every temporal pass for good.
    // Finite values are brought into the parameter's range.
    virtual bool SetValue(float value) = 0;
    virtual float GetMin() const = 0;
    virtual float GetMax() const = 0;

    // Option labels; empty for range parameters.
    virtual const std::vector<std::string>& GetLabels() const;

protected:
    Param(std::string name, uint32_t type, float defaultValue);
    float value_;

private:
    std::string name_;
    std::string displayName_;
    uint32_t type_;
    float default_;
};

class ParamRange : public Param {
public:
    static std::shared_ptr<ParamRange> Create(std::string name, float defaultValue, float min, float max);
    ParamRange(std::string name, float defaultValue, float min, float max);

    bool SetValue(float value) override;
    float GetMin() const override { return min_; }
    float GetMax() const override { return max_; }

private:
    float min_, max_;
};

class ParamOption : public Param {
public:
    static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> labels,
                                               uint32_t defaultIndex);
    ParamOption(std::string name, std::vector<std::string> labels, uint32_t defaultIndex);

    bool SetValue(float value) override;
    float GetMin() const override { return 0.0f; }
    float GetMax() const override;
    const std::vector<std::string>& GetLabels() const override { return labels_; }

private:
    std::vector<std::string> labels_;
};

}  // namespace ffglqs
