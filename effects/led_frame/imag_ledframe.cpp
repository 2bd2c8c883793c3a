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
    DeclareFrameSwitch("LED_ONE_POINT");
    fx::EffectDescription d;
    d.text = fx::kLEDFrameFS;
    d.scope = fx::DefaultScope::kFullFrame;
    Setup(d);
    size_ = FindParam("Size");
}

// The text's n is 1 where a pixel is at most a quarter of a cell: Size / 1080
// x height pixels a cell, 4 or more. A cell within a ten-thousandth of 4
// pixels is left to the general text, which the driver's rounding may take
// either way there.
bool IMAG_LEDFrame::FrameSwitchHolds(int index, int /*width*/, int height) const {
    if (index != 0 || !size_ || height <= 0) return false;
    return size_->GetValue() / 1080.0f * static_cast<float>(height) >= 4.0f * 1.0001f;
}
