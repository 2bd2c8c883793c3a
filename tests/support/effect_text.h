// The fragment text the plug-in compiles for an effect: the SDK header, one
// float uniform per parameter of the plug-in, then the assembled text.
#pragma once

#include <string>

namespace testsupport {

// The 22 parameters of the plug-in in host order.
extern const char* const kParameterNames[22];

std::string ParameterDeclarations();
std::string EffectFragment(const std::string& assembled);

}  // namespace testsupport
