// Turns an effect's fragment text into the texts the framework compiles: the
// main text (the effect inside the framework's wrapper main), and the pre-pass
// and state texts. Pure string work, done once when the effect is set up.
#pragma once

#include <string>
#include <vector>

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
// The line of the first comment that turns generic inertia off when no code
// of the text does (a word, not a use), or 0: such a decision is the author's
// surprise, and Setup says so.
int InertiaDecidedByComment(const std::string& effectText);

// What is wrong with an effect's text before anything compiles: no main
// written as `void main ( )` (any spacing, `void` inside allowed) or two of
// them, and effect parameters named like a name the framework or its library
// declares (the parameter's uniform would clash with it). Empty when fine.
std::vector<std::string> EffectTextProblems(const std::string& effectText,
                                            const std::vector<std::string>& parameterNames);

// The names the texts around an effect declare at file scope (functions,
// globals, uniforms, macros): the platform header's, the framework's, the
// library's and the wrapper's.
const std::vector<std::string>& FrameworkDeclaredNames();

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
