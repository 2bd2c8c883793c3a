/*
 * Draws the live window's control panel and carries out what is pressed in it, holding references
 * to the plug-in, the show switches and the status line rather than copies, so a click changes
 * them at once. The frame loop feeds in frame times and pass reports, then calls Draw between the
 * start and end of an ImGui frame. Scripts reach the same preset code through Press and
 * SavePreset, so the rule about replacing files holds for them as for a person at the buttons.
 */
#include "tools/zyli-live/control_panel.h"

#include "tools/media/same_file.h"

#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace zl {
namespace {

// "stab 0.120 fields 0.480 ...", as the plug-in printed it.
std::string PassText(const PassReport& report) {
    std::string text;
    char value[32];
    for (size_t i = 0; i < report.names.size(); ++i) {
        std::snprintf(value, sizeof value, " %.3f", double(report.ms[i]));
        text += (i ? " " : "") + report.names[i] + value;
    }
    return text;
}

}  // namespace

// The rotation moves the oldest time to the end, where the new one overwrites it, so the history
// keeps its length and its last entry is the newest, which Draw prints. 0.02 s is stored as 20 ms.
void ControlPanel::AddFrameTime(double seconds) {
    std::rotate(frameMs_.begin(), frameMs_.begin() + 1, frameMs_.end());
    frameMs_.back() = float(seconds * 1000.0);
}

// Several reports may arrive between two frames: each is counted, but only the last taken stays
// for display. With none, the previous report stays.
void ControlPanel::CollectPassTimes(StderrPassTimes& passTimes) {
    for (PassReport& report : passTimes.Take()) {
        passes_ = std::move(report);
        ++passReports_;
    }
}

void ControlPanel::Draw(int width, int height, bool recording) {
    if (!show_.panelShown) return;
    const std::vector<tools::ParameterInfo>& table = plugin_.table();
    // Wide enough for every label whole beside a usable control, never wider
    // or taller than the window.
    const ImGuiStyle& style = ImGui::GetStyle();
    float labelWidth = 0;
    for (const tools::ParameterInfo& p : table)
        labelWidth = std::max(labelWidth, ImGui::CalcTextSize(p.displayName.c_str()).x);
    const float controlWidth = 140;
    const float resetWidth = ImGui::CalcTextSize("reset").x + style.FramePadding.x * 2 + style.ItemSpacing.x;
    const float wanted = resetWidth + controlWidth + style.ItemInnerSpacing.x + labelWidth + style.WindowPadding.x * 2 +
                         style.ScrollbarSize;
    // As tall as the window, placed again whenever the window's size changed
    // (also while hidden), so a window shrunk and grown back gets it whole.
    const ImVec2 window = ImGui::GetIO().DisplaySize;
    // The remembered size starts at 0 by 0, so the first draw in a real window places the panel
    // too. With the size unchanged, the user's own moving and resizing is left alone.
    const bool resized = window.x != placedFor_.x || window.y != placedFor_.y;
    placedFor_ = window;
    const ImGuiCond place = resized ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    // A 1280x720 window allows 1264x704, an 8 pixel margin on each side; the floor of 1 keeps the
    // size positive in a tiny window.
    const ImVec2 largest(std::max(1.0f, window.x - 16), std::max(1.0f, window.y - 16));
    ImGui::SetNextWindowPos(ImVec2(8, 8), place);
    ImGui::SetNextWindowSize(ImVec2(std::min(wanted, largest.x), largest.y), place);
    // The minimum is capped by the maximum so the two can't cross: in a window 100 high, both
    // heights become 84 instead of a minimum of 120.
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(wanted, largest.x), std::min(120.0f, largest.y)), largest);
    ImGui::Begin(plugin_.name().c_str());
    ImGui::PushItemWidth(-(labelWidth + style.ItemInnerSpacing.x));
    ImGui::Text("%.1f frames/s, %dx%d%s%s", ImGui::GetIO().Framerate, width, height, show_.paused ? ", paused" : "",
                recording ? ", recording" : "");
    char scale[48];
    std::snprintf(scale, sizeof scale, "0 to 100 ms, now %.0f", double(frameMs_.back()));
    ImGui::PlotLines("ms a frame", frameMs_.data(), int(frameMs_.size()), 0, scale, 0.0f, 100.0f, ImVec2(0, 40));
    if (passReports_ > 0) {
        ImGui::PlotHistogram("passes ms", passes_.ms.data(), int(passes_.ms.size()), 0, nullptr, 0.0f, FLT_MAX,
                             ImVec2(0, 40));
        ImGui::TextWrapped("%s", PassText(passes_).c_str());
    }
    ImGui::Checkbox("side by side", &show_.sideBySide);
    ImGui::SameLine();
    ImGui::Checkbox("bypass", &show_.bypass);
    ImGui::SameLine();
    if (ImGui::Button("reset all")) plugin_.ResetAll();
    // Presets and news above the long list of controls: seen without scrolling.
    if (focusPresetField_) ImGui::SetKeyboardFocusHere();
    // The focus request goes to the next widget submitted, so the preset field must directly
    // follow it. Clearing the flag makes it a single request; one made while the panel is hidden
    // waits until it is shown.
    focusPresetField_ = false;
    // Enter in the field saves, as the button does; a click into it selects the
    // old name, so typing replaces it.
    const bool entered =
        ImGui::InputText("preset", presetPath_, sizeof presetPath_,
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    // The button stands left of the || because calling it also draws it: the other way round, it
    // would vanish for the frame in which Enter was pressed.
    if (ImGui::Button("save") || entered) SavePreset(presetPath_);
    ImGui::SameLine();
    if (ImGui::Button("load")) LoadPreset(presetPath_);
    if (!status_.text().empty()) ImGui::TextWrapped("%s", status_.text().c_str());
    if (!plugin_.problems().empty()) {
        ImGui::TextColored(ImVec4(1, 0.5f, 0.3f, 1), "The plug-in's GL problems:");
        for (const tools::ProblemCollector::Problem& problem : plugin_.problems().seen())
            ImGui::TextWrapped("%s", problem.text.c_str());
    }
    ImGui::Separator();
    for (const tools::ParameterInfo& p : table)
        if (!p.isText()) DrawControl(p);
    ImGui::PopItemWidth();
    ImGui::End();
}

// A list, a switch or a slider, with a button that puts the default back.
void ControlPanel::DrawControl(const tools::ParameterInfo& p) {
    // Every row has a button labelled "reset"; the parameter's index in the ID keeps ImGui from
    // taking them for one widget.
    ImGui::PushID(int(p.index));
    float& value = plugin_.value(p);
    if (ImGui::SmallButton("reset")) value = p.defaultValue;
    ImGui::SameLine();
    if (p.isOption()) {
        // A value equal to no option previews the first label, yet stays as it is until an option
        // is picked.
        int chosen = 0;
        for (size_t i = 0; i < p.options.size(); ++i)
            if (p.options[i].value == value) chosen = int(i);
        const char* preview = p.options.empty() ? "" : p.options[size_t(chosen)].label.c_str();
        if (ImGui::BeginCombo(p.displayName.c_str(), preview)) {
            for (size_t i = 0; i < p.options.size(); ++i)
                if (ImGui::Selectable(p.options[i].label.c_str(), int(i) == chosen)) value = p.options[i].value;
            ImGui::EndCombo();
        }
    } else if (p.isBoolean()) {
        // A value of 0.7 shows as on and is kept until a click, which then stores exactly 0 or 1.
        bool on = value >= 0.5f;
        if (ImGui::Checkbox(p.displayName.c_str(), &on)) value = on ? 1.0f : 0.0f;
    } else {
        ImGui::SliderFloat(p.displayName.c_str(), &value, p.min, p.max, "%.3f");
    }
    ImGui::PopID();
}

void ControlPanel::Describe() const {
    for (const tools::ParameterInfo& p : plugin_.table())
        if (!p.isText())
            std::printf("panel: %s '%s' %s\n", p.isOption() ? "list" : p.isBoolean() ? "switch" : "slider",
                        p.displayName.c_str(), tools::RangeText(p).c_str());
}

void ControlPanel::DescribePassTimes() const {
    if (passReports_ > 0)
        std::printf("panel: pass times from %d reports, the last: %s\n", passReports_, PassText(passes_).c_str());
}

bool ControlPanel::SavePreset(const std::string& path) {
    std::string error;
    // Checked before the question about replacing, so saving twice can't get past it.
    if (tools::WritesOverAnInput(path, inputs_, &error)) {
        status_.Complain("not saved: " + error);
        return false;
    }
    struct stat info;
    // lstat looks at the name itself, so even a symbolic link whose target is gone counts as
    // existing.
    const bool exists = lstat(path.c_str(), &info) == 0;
    const bool ours = std::find(savedPresets_.begin(), savedPresets_.end(), path) != savedPresets_.end();
    // Only the latest question is remembered: after asking about a.preset and then b.preset, a
    // save to a.preset asks again.
    if (exists && !ours && askedToReplace_ != path) {
        askedToReplace_ = path;
        status_.Say("'" + path + "' exists: save again to replace it");
        return false;
    }
    // The consent is used up before writing, so after a failed save an existing file is asked
    // about anew.
    askedToReplace_.clear();
    if (!plugin_.SavePreset(path, &error)) {
        status_.Say(error);
        return false;
    }
    if (!ours) savedPresets_.push_back(path);
    status_.Say("saved " + path);
    return true;
}

// The field's focus is only noted here, since it can be set only while Draw builds the panel.
// Unknown names do nothing.
void ControlPanel::Press(const std::string& button) {
    if (button == "save") SavePreset(presetPath_);
    else if (button == "load") LoadPreset(presetPath_);
    else if (button == "reset-all") plugin_.ResetAll();
    else if (button == "preset-field") focusPresetField_ = true;
}

bool ControlPanel::LoadPreset(const std::string& path) {
    std::string error;
    const bool ok = plugin_.LoadPreset(path, &error);
    status_.Say(ok ? "loaded " + path : error);
    return ok;
}

}  // namespace zl
