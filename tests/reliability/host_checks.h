// What the fuzz target and the soak check after a plug-in call: the
// parameters as the plug-in describes them, and the host framebuffer holding
// only finite, valid premultiplied pixels.
#pragma once

#include "host/plugin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

struct ParameterInfo {
    uint32_t type = 0;
    float min = 0.0f, max = 1.0f;
    std::vector<float> optionValues;  // an option parameter's element values
};

// Count, type, range and option values, asked through plugMain.
std::vector<ParameterInfo> ReadParameters(host::Plugin& plugin);

// "" when every pixel (RGBA floats) is finite with 0 <= rgb <= a <= 1, else
// the first bad pixel.
std::string CheckPremultiplied(const std::vector<float>& rgba, int width);

// Resident set size of this process, in bytes.
uint64_t ResidentBytes();

// The same after the C library has handed its freed heap back to the system:
// what is left is memory something still holds, not room kept for reuse.
uint64_t SettledResidentBytes();

}  // namespace reliability
