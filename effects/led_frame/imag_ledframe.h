// The LED Frame effect: the input inset in a box, bordered by glowing,
// twinkling LED dots of one adjustable colour.
#pragma once

#include "framework/fx_base.h"

class IMAG_LEDFrame : public fx::FXBase {
public:
    IMAG_LEDFrame();
    ~IMAG_LEDFrame() override = default;

    // Frame switch 0, LED_ONE_POINT: cells of 4 pixels and more, where the
    // text takes one point of the grid a pixel.
    bool FrameSwitchHolds(int index, int width, int height) const override;
    // The region LED_INSET / LED_BORDER: the inner box.
    bool FrameRegion(int width, int height, fx::PictureRect& region) const override;

private:
    const ffglqs::Param* size_ = nullptr;
    const ffglqs::Param* frame_ = nullptr;
};
