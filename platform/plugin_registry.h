// What a plug-in library registers about itself when it is loaded: its
// information records and the factory that makes its plug-in object.
#pragma once

#include "platform/ffgl_abi.h"

namespace ffglqs {
class Plugin;

using PluginFactory = Plugin* (*)();

struct PluginRegistration {
    PluginRegistration(PluginFactory factory, const char uniqueId[4], const char* name, uint32_t apiMajor,
                       uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, uint32_t type,
                       const char* description, const char* about);
};

// The records as registered; null factory until a registration ran.
const ffgl::PluginInfoStruct& RegisteredInfo();
const ffgl::PluginExtendedInfoStruct& RegisteredExtendedInfo();
PluginFactory RegisteredFactory();

}  // namespace ffglqs
