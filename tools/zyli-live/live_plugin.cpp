/*
 * Holds the effect's control values and drives its host session. Probe must succeed first, as it
 * fills the path, name and parameter table that Start opens the session with; Frame needs that
 * session. Command line, script-style assignments and presets all change values through Apply, and
 * Frame sends the values as they stand, so a change shows in the next frame drawn.
 */
#include "tools/zyli-live/live_plugin.h"

#include "tools/core/exit_codes.h"
#include "tools/core/parameter_settings.h"
#include "tools/core/plugin_probe.h"
#include "tools/core/plugin_session.h"
#include "tools/core/preset.h"

#include <cstdio>

namespace zl {

int LivePlugin::Probe(const std::string& given, std::string* error) {
    path_ = tools::ChoosePluginPath(given, error);
    if (path_.empty()) return tools::kExitPlugin;
    tools::FollowSentTime(true);
    tools::PluginIdentity identity;
    if (!tools::ProbePlugin(path_, &identity, &table_, error)) return tools::kExitPlugin;
    // A library that probes well but is not an effect counts as a usage mistake, not as a plug-in
    // failure, so the exit status differs from the returns above.
    if (identity.type != ffgl::kEffect) {
        *error = "'" + path_ + "' is an FFGL " + identity.kind() + "; zyli-live plays effects";
        return tools::kExitUsage;
    }
    name_ = identity.name;
    return tools::kExitOk;
}

// Later steps override earlier ones: the table's defaults go in first, then each assignment in the
// order CollectAssignments gives them.
int LivePlugin::Start(const tools::PlaySettings& play, int width, int height, std::string* error) {
    session_ = tools::OpenSession(path_, width, height, &names_, &table_, error);
    if (!session_) {
        *error = "plug-in '" + path_ + "' cannot be instantiated: " + *error;
        return tools::kExitPlugin;
    }
    // Done before the settings are applied, so problems from opening the session are told even if
    // a bad setting ends the start.
    CollectProblems();
    values_.assign(table_.size(), 0.0f);
    for (const tools::ParameterInfo& p : table_)
        if (p.index < values_.size()) values_[p.index] = p.defaultValue;
    std::vector<std::string> assignments, origins;
    // The two lists run in parallel: origins[i] tells where assignments[i] came from, which
    // WithOrigin uses for the message.
    if (!tools::CollectAssignments(play, &assignments, error, &origins)) return tools::kExitUsage;
    for (size_t i = 0; i < assignments.size(); ++i)
        if (!Apply(assignments[i], error)) {
            *error = tools::WithOrigin(&origins, i, *error);
            return tools::kExitUsage;
        }
    return tools::kExitOk;
}

// On failure the control keeps the value it had.
bool LivePlugin::Apply(const std::string& assignment, std::string* error) {
    tools::ParameterSetting setting;
    if (!tools::ResolveSetting(table_, assignment, &setting, error)) return false;
    if (setting.isText || setting.index >= values_.size()) {
        *error = "'" + assignment + "': text parameters are not played live";
        return false;
    }
    values_[setting.index] = setting.value;
    return true;
}

// Back to the plug-in's defaults, not to the values the preset or command line gave at the start.
void LivePlugin::ResetAll() {
    for (const tools::ParameterInfo& p : table_) values_[p.index] = p.defaultValue;
}

void LivePlugin::Frame(double time, float bpm, host::Image* output) {
    // A member, so its storage is reused from frame to frame; the frame settings point into it, so
    // it must stay unchanged until RenderFrame returns.
    sent_.clear();
    for (const tools::ParameterInfo& p : table_)
        if (!p.isText()) sent_.push_back({p.index, values_[p.index]});
    host::FrameSettings frame;
    frame.time = time;
    frame.bpm = bpm;
    frame.barPhase = host::BarPhase(time, frame.bpm);
    frame.parameters = sent_.data();
    frame.parameterCount = sent_.size();
    // A failed frame does not stop the show: it is reported as a problem and the framebuffer is
    // still read.
    if (!session_->RenderFrame(frame)) Collect({"process frame (17) failed at " + std::to_string(time) + " s"});
    const host::HostFramebuffer& drawn = session_->output();
    // The image must have its size before the read, which writes through a bare pointer.
    output->SizeFor(drawn.width(), drawn.height());
    drawn.ReadRGBA8Into(output->rgba.data());
}

void LivePlugin::CollectProblems() { Collect(session_->TakeProblems()); }

void LivePlugin::Collect(const std::vector<std::string>& problems) {
    for (const std::string& p : problems_.Add(problems)) std::fprintf(stderr, "zyli-live: GL problem: %s\n", p.c_str());
}

std::optional<float> LivePlugin::Reported(const std::string& assignment) const {
    tools::ParameterSetting setting;
    std::string unused;
    tools::ResolveSetting(table_, assignment, &setting, &unused);
    return session_->plugin().GetParameter(session_->instance(), setting.index);
}

bool LivePlugin::SavePreset(const std::string& path, std::string* error) const {
    return tools::WritePreset(path, name_, table_, values_, error);
}

// Applies the lines one by one, so controls the file does not name keep their values, and on a bad
// line the ones before it stay applied.
bool LivePlugin::LoadPreset(const std::string& path, std::string* error) {
    std::vector<std::string> assignments, origins;
    if (!tools::ReadPreset(path, &assignments, error, &origins)) return false;
    for (size_t i = 0; i < assignments.size(); ++i)
        if (!Apply(assignments[i], error)) {
            *error = tools::WithOrigin(&origins, i, *error);
            return false;
        }
    return true;
}

}  // namespace zl
