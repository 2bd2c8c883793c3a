// The effect played live: probed like any host scans it, then run in a host
// session of its own at the frame's size, with the value of every control
// the panel shows. Its GL problems are told once each, as they come.
#pragma once

#include "host/image.h"
#include "host/parameter_names.h"
#include "host/session.h"
#include "tools/core/parameter_table.h"
#include "tools/core/play_settings.h"
#include "tools/core/problem_collector.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zl {

class LivePlugin {
public:
    // The plug-in --plugin names, or the one beside the tool, probed: an
    // exit status, with a message when it cannot be played.
    int Probe(const std::string& given, std::string* error);

    // Its session at `width` x `height` (the session makes its own context
    // current), the controls at their defaults, then the preset's and the
    // command line's values.
    int Start(const tools::PlaySettings& play, int width, int height, std::string* error);

    // "Name=Value", as --set takes it; text parameters are not played live.
    bool Apply(const std::string& assignment, std::string* error);
    void ResetAll();

    // In the session's context: the input, then one frame at `time`, read
    // into `output` (its pixels reused while the size holds).
    void SetInput(const host::Image& picture) { session_->SetInputPicture(picture); }
    void Frame(double time, float bpm, host::Image* output);
    // What the session found since the last call; new ones go to standard error.
    void CollectProblems();
    // What the plug-in says the parameter an assignment names is now.
    std::optional<float> Reported(const std::string& assignment) const;
    void Close() { session_->Close(); }
    // The session's own context; null before it starts.
    host::GLContext* context() { return session_ ? &session_->context() : nullptr; }

    bool SavePreset(const std::string& path, std::string* error) const;
    bool LoadPreset(const std::string& path, std::string* error);

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    const std::vector<tools::ParameterInfo>& table() const { return table_; }
    float& value(const tools::ParameterInfo& parameter) { return values_[parameter.index]; }
    const tools::ProblemCollector& problems() const { return problems_; }

private:
    void Collect(const std::vector<std::string>& problems);

    std::string path_, name_;
    std::vector<tools::ParameterInfo> table_;
    std::vector<float> values_;  // indexed like the plug-in's parameters
    std::vector<host::ParameterValue> sent_;
    std::unique_ptr<host::Session> session_;
    host::ParameterNames names_;
    tools::ProblemCollector problems_{12};
};

}  // namespace zl
