#include "effects/led_frame/imag_ledframe.h"

#include "effects/led_frame/led_frame_shader.h"
#include "platform/params.h"

using ffglqs::ParamRange;

IMAG_LEDFrame::IMAG_LEDFrame() {
    AddParam(ParamRange::Create("Frame", 0.12f, 0.03f, 0.3f));
    AddParam(ParamRange::Create("Size", 14.0f, 4.0f, 40.0f));
    AddParam(ParamRange::Create("Glow", 0.8f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Hue", 0.1f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Saturation", 0.3f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Mix", 1.0f, 0.0f, 1.0f));
    // vol3D returns the colour as it is for an amount of 0.001 or less.
    DeclareSwitchParameter("Volume_3D", 0.001f);
    // At its maximum the mix shows none of the untouched picture.
    DeclareFullParameter("Mix", 1.0f);
    DeclareFrameSwitch("LED_ONE_POINT");
    DeclareFrameRegion("LED_INSET", "LED_BORDER");
    fx::EffectDescription d;
    d.text = fx::kLEDFrameFS;
    d.scope = fx::DefaultScope::kFullFrame;
    Setup(d);
    size_ = FindParam("Size");
    frame_ = FindParam("Frame");
}

// The text's n is 1 where a pixel is at most a quarter of a cell: Size / 1080
// x height pixels a cell, 4 or more. A cell within a ten-thousandth of 4
// pixels is left to the general text, which the driver's rounding may take
// either way there.
bool IMAG_LEDFrame::FrameSwitchHolds(int index, int /*width*/, int height) const {
    if (index != 0 || !size_ || height <= 0) return false;
    return size_->GetValue() / 1080.0f * static_cast<float>(height) >= 4.0f * 1.0001f;
}

// The text's box: |uv - 0.5| x (A, 1) < (A / 2, 1 / 2) - Frame, A the aspect.
bool IMAG_LEDFrame::FrameRegion(int width, int height, fx::PictureRect& region) const {
    if (!frame_ || width <= 0 || height <= 0) return false;
    const float frame = frame_->GetValue();
    const float across = frame * static_cast<float>(height) / static_cast<float>(width);
    region = {across, frame, 1.0f - across, 1.0f - frame};
    return true;
}
