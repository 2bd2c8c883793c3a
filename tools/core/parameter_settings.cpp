/*
 * Turns NAME=VALUE texts into parameter indices and checked values. ResolveSettings walks the list
 * and hands each text to ResolveSetting, which splits it, looks the name up with FindParameter and
 * then reads the value by the parameter's kind: text, option, boolean or number. A name that is
 * not found goes to ClosestNames, whose suggestions end up in the error. The first fault stops the
 * run, and its message is prefixed with the assignment's origin when there is one.
 */
#include "tools/core/parameter_settings.h"

#include "tools/core/play_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tools {
namespace {

// Both sides of a comparison must go through this, or names that differ only in case or separators
// stop matching.
std::string Folded(const std::string& text) {
    std::string folded;
    for (char c : text) {
        if (c == ' ' || c == '-') c = '_';
        folded += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Names past this length are told apart by their start alone: it keeps the
// closest-name search short for a name of megabytes, and no parameter's name
// comes near it.
constexpr size_t kComparedName = 64;

// A name as an error message quotes it: long ones cut, with their length.
std::string Quoted(const std::string& name) {
    if (name.size() <= kComparedName) return "'" + name + "'";
    return "'" + name.substr(0, kComparedName) + "...' (" + std::to_string(name.size()) + " characters)";
}

// Levenshtein distance, the fewest insertions, deletions and replacements that turn `a` into `b`,
// kept in a single row instead of a full table. "gain" to "grain" gives 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // The cell up and to the left, saved because the row is overwritten in place. Before
        // column j is written, row[j] still belongs to the previous letter of `a` and row[j - 1]
        // already to this one.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Rounds to float, the type the table's limits and option values have, so that typed numbers
// compare equal to them.
bool ParseNumber(const std::string& text, float* value) {
    double v = 0;
    if (!ParseDouble(text, &v)) return false;
    *value = float(v);
    return true;
}

std::string Labels(const ParameterInfo& p) {
    std::string text;
    for (const ParameterOption& o : p.options) text += (text.empty() ? "" : ", ") + o.label;
    return text;
}

}  // namespace

const ParameterInfo* FindParameter(const std::vector<ParameterInfo>& table, const std::string& name) {
    const std::string wanted = Folded(Trimmed(name));
    // The first match in table order wins. The pointer leads into `table`, so it holds only as
    // long as the table is not changed.
    for (const ParameterInfo& p : table)
        if (Folded(p.name) == wanted || Folded(p.displayName) == wanted) return &p;
    return nullptr;
}

std::vector<std::string> ClosestNames(const std::vector<ParameterInfo>& table, const std::string& name,
                                      size_t count) {
    // Only the wanted name is cut, before folding; the table's names are compared whole.
    const std::string wanted = Folded(Trimmed(name).substr(0, kComparedName));
    std::vector<std::pair<size_t, const ParameterInfo*>> ranked;
    for (const ParameterInfo& p : table)
        ranked.push_back({std::min(EditDistance(wanted, Folded(p.name)), EditDistance(wanted, Folded(p.displayName))),
                          &p});
    // Stable, so equally distant names stay in table order and the suggestions are the same on
    // each run.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (size_t i = 0; i < ranked.size() && i < count; ++i) names.push_back(ranked[i].second->name);
    return names;
}

bool ResolveSetting(const std::vector<ParameterInfo>& table, const std::string& assignment,
                    ParameterSetting* setting, std::string* error) {
    // The first '=' splits, so a value may itself contain '='.
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        *error = "--set expects NAME=VALUE, got '" + assignment + "'";
        return false;
    }
    const std::string name = Trimmed(assignment.substr(0, eq));
    const std::string value = Trimmed(assignment.substr(eq + 1));
    const ParameterInfo* p = FindParameter(table, name);
    if (!p) {
        std::string closest;
        for (const std::string& n : ClosestNames(table, name)) closest += (closest.empty() ? "" : ", ") + n;
        *error = "unknown parameter " + Quoted(name);
        // The number in --list's # column is no name: say which name it is.
        const bool number = !name.empty() && name.size() < 10 && name.find_first_not_of("0123456789") == std::string::npos;
        // At most nine digits get here, so the largest, 999999999, fits 32 bits and stoul cannot
        // throw.
        const uint32_t index = number ? uint32_t(std::stoul(name)) : 0;
        const auto listed = std::find_if(table.begin(), table.end(), [&](const ParameterInfo& q) { return q.index == index; });
        // `number` has to be tested again: for a name that is not a number, `index` is 0 and the
        // search may have found parameter 0.
        if (number && listed != table.end()) {
            *error += ": parameters are set by name; #" + name + " in --list is " + listed->name;
            return false;
        }
        if (!closest.empty()) *error += "; closest: " + closest;
        *error += " (zyli-render --list shows them all)";
        return false;
    }
    *setting = ParameterSetting();
    // From here on `setting` has been reset and carries the index, even if the value is refused
    // below; callers should use it only on success.
    setting->index = p->index;

    if (p->isText()) {
        setting->isText = true;
        setting->text = assignment.substr(eq + 1);  // as typed, spaces included
        return true;
    }
    if (p->isOption()) {
        // Labels are tried before numbers, so an option labelled "2" is chosen by "2" even when
        // another option has the value 2.
        for (const ParameterOption& o : p->options)
            if (Folded(o.label) == Folded(value)) {
                setting->value = o.value;
                return true;
            }
        float number = 0;
        if (ParseNumber(value, &number))
            for (const ParameterOption& o : p->options)
                if (o.value == number) {
                    setting->value = o.value;
                    return true;
                }
        *error = p->name + " has no option '" + value + "'; its options: " + Labels(*p);
        return false;
    }
    if (p->isBoolean()) {
        // Folded, so "ON" and "Yes" pass too. An event parameter also takes this branch, as
        // isBoolean covers it.
        const std::string v = Folded(value);
        if (v == "on" || v == "true" || v == "yes" || v == "1") setting->value = 1.0f;
        else if (v == "off" || v == "false" || v == "no" || v == "0") setting->value = 0.0f;
        else {
            *error = p->name + " is " + KindName(*p) + ": give on or off, not '" + value + "'";
            return false;
        }
        return true;
    }
    float number = 0;
    if (!ParseNumber(value, &number)) {
        *error = p->name + " takes a number in " + RangeText(*p) + ", not '" + value + "'";
        return false;
    }
    // Both ends are allowed. Comparing as floats matters: 0.7 as a float is slightly below 0.7 as
    // a double, so a maximum of 0.7 would refuse "0.7" if the number were kept as a double.
    if (number < p->min || number > p->max) {
        *error = p->name + "=" + value + " is outside its range " + RangeText(*p);
        return false;
    }
    setting->value = number;
    return true;
}

std::string WithOrigin(const std::vector<std::string>* origins, size_t index, const std::string& error) {
    // A null list, one that is too short and an empty entry all mean no origin, and the message
    // passes unchanged.
    if (!origins || index >= origins->size() || (*origins)[index].empty()) return error;
    return (*origins)[index] + ": " + error;
}

bool ResolveSettings(const std::vector<ParameterInfo>& table, const std::vector<std::string>& assignments,
                     std::vector<ParameterSetting>* settings, std::string* error,
                     const std::vector<std::string>* origins) {
    settings->clear();
    for (size_t i = 0; i < assignments.size(); ++i) {
        const std::string& assignment = assignments[i];
        ParameterSetting s;
        if (!ResolveSetting(table, assignment, &s, error)) {
            *error = WithOrigin(origins, i, *error);
            return false;
        }
        // Matched by index, not by spelling, so a name and a display name meet in one entry. The
        // later value takes the earlier one's place: A=1, B=2, A=3 gives A=3, B=2.
        auto same = std::find_if(settings->begin(), settings->end(),
                                 [&](const ParameterSetting& o) { return o.index == s.index; });
        if (same != settings->end()) *same = s;
        else settings->push_back(s);
    }
    return true;
}

}  // namespace tools
