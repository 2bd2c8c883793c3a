// Turns an effect's fragment text into the texts the framework compiles: the
// main text (the effect inside the framework's wrapper main), and the pre-pass
// and state texts. Pure string work, done once when the effect is set up.
#pragma once

#include <string>

namespace fx {

struct MainTextSwitches {
    bool genericInertia;
    bool studio;
    bool motionReveal;
    bool brand;
};

// Generic inertia is off when the effect handles motion itself: its text
// mentions "bodyVel" or "inertia" (case-sensitive, anywhere, comments too).
bool UsesGenericInertia(const std::string& effectText);

// Redirects calls of smoothstep, normalize, sqrt, pow, atan, log2 and log to
// their guarded fx forms. Only calls are touched (name, optional spaces or
// tabs, "("), never longer identifiers or members. Idempotent.
std::string SafeMathRewrite(const std::string& text);

// The four "#define FX_... 0|1" lines, no newline before the first or after the last.
std::string DefineHeader(const MainTextSwitches& s);

std::string AssembleMainText(const std::string& effectText, const MainTextSwitches& s);
std::string AssemblePreText(const std::string& effectText);
std::string AssembleStateText(const std::string& effectText);

}  // namespace fx
