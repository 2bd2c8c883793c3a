// What a plug-in library registers about itself when it is loaded: its
// information records and the factory that makes its plug-in object.
#pragma once

#include "platform/ffgl_abi.h"

namespace ffglqs {
class Plugin;

using PluginFactory = Plugin* (*)();

// One per library. A second one (two effects' registrations linked into one
// library) makes the library refuse both: it answers no plug-in, and the log
// names the two. ZYLI_REGISTER_PLUGIN makes the same mistake a link error.
struct PluginRegistration {
    PluginRegistration(PluginFactory factory, const char uniqueId[4], const char* name, uint32_t apiMajor,
                       uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, uint32_t type,
                       const char* description, const char* about);
};

// A picture hosts show in their effect browser: RGBA8, rows top-down,
// made when the library is built. A library without one answers no thumbnail.
struct Thumbnail {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* rgba = nullptr;  // width * height * 4 bytes
};

// Registers the library's plug-in and defines a symbol of a fixed name, so
// that a library with two fails to link ("multiple definition of
// zyli_one_plugin_per_library"). Arguments as PluginRegistration's.
#define ZYLI_REGISTER_PLUGIN(...)                                                    \
    extern "C" { extern const char zyli_one_plugin_per_library; }                   \
    extern "C" const char zyli_one_plugin_per_library = 1;                          \
    namespace {                                                                      \
    const ::ffglqs::PluginRegistration kZyliPluginRegistration(__VA_ARGS__);        \
    }

struct ThumbnailRegistration {
    ThumbnailRegistration(uint32_t width, uint32_t height, const uint8_t* rgba);
};

// The records as registered; null factory until a registration ran.
const ffgl::PluginInfoStruct& RegisteredInfo();
const ffgl::PluginExtendedInfoStruct& RegisteredExtendedInfo();
PluginFactory RegisteredFactory();
const Thumbnail* RegisteredThumbnail();  // null: none

}  // namespace ffglqs
