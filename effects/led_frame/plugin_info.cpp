// The library's identity and factory, registered when the library is loaded.
#include "effects/led_frame/imag_ledframe.h"
#include "platform/plugin_registry.h"

namespace {

ffglqs::Plugin* CreateLEDFrame() { return new IMAG_LEDFrame(); }

}  // namespace

ZYLI_REGISTER_PLUGIN(CreateLEDFrame, "ZI43", "Zyli LEDFrame", /*api*/ 2, 1, /*version*/ 1, 0, ffgl::kEffect,
                     /*description*/ "", /*about*/ "")
