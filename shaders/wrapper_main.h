// The framework's own main around an effect's code in the main pass: inertia
// displacement of the sampling position, the effect (fxMainZyl), then Studio
// 3D, motion reveal and brand overlay, each switched by a preprocessor define.
#pragma once

namespace fx {

extern const char* const kWrapperMain;

}  // namespace fx
