// The LED Frame effect: the input inset in a box, bordered by glowing,
// twinkling LED dots of one adjustable colour.
#pragma once

#include "framework/fx_base.h"

class IMAG_LEDFrame : public fx::FXBase {
public:
    IMAG_LEDFrame();
    ~IMAG_LEDFrame() override = default;
};
