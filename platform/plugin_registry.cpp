/*
 * Keeps the one record that describes the plug-in to the host. Constructing a PluginRegistration
 * or ThumbnailRegistration fills it, and the Registered functions read it back for the host calls.
 * There is a single slot for each, so a later registration replaces an earlier one.
 */
#include "platform/plugin_registry.h"

#include <cstring>

namespace ffglqs {
namespace {

struct Registry {
    ffgl::PluginInfoStruct info{};
    ffgl::PluginExtendedInfoStruct extended{};
    PluginFactory factory = nullptr;
    Thumbnail thumbnail;
};

Registry& TheRegistry() {
    // Created at first use, so registration objects with static lifetime can fill it whatever
    // order they are constructed in.
    static Registry registry;
    return registry;
}

}  // namespace

PluginRegistration::PluginRegistration(PluginFactory factory, const char uniqueId[4], const char* name,
                                       uint32_t apiMajor, uint32_t apiMinor, uint32_t pluginMajor,
                                       uint32_t pluginMinor, uint32_t type, const char* description,
                                       const char* about) {
    Registry& r = TheRegistry();
    r.factory = factory;
    r.info.apiMajor = apiMajor;
    r.info.apiMinor = apiMinor;
    // Copied as raw bytes with no terminator, so the id must supply the full field.
    std::memcpy(r.info.uniqueId, uniqueId, sizeof r.info.uniqueId);
    std::memset(r.info.name, 0, sizeof r.info.name);
    std::strncpy(r.info.name, name, sizeof r.info.name);  // 16 characters at most, no terminator needed
    r.info.pluginType = type;
    r.extended.pluginMajor = pluginMajor;
    r.extended.pluginMinor = pluginMinor;
    r.extended.description = description;
    r.extended.about = about;
    r.extended.extendedDataSize = 0;
    r.extended.extendedData = nullptr;
}

ThumbnailRegistration::ThumbnailRegistration(uint32_t width, uint32_t height, const uint8_t* rgba) {
    TheRegistry().thumbnail = Thumbnail{width, height, rgba};
}

const ffgl::PluginInfoStruct& RegisteredInfo() { return TheRegistry().info; }
const ffgl::PluginExtendedInfoStruct& RegisteredExtendedInfo() { return TheRegistry().extended; }
// Null until a plug-in has registered, which callers must check.
PluginFactory RegisteredFactory() { return TheRegistry().factory; }

const Thumbnail* RegisteredThumbnail() {
    const Thumbnail& t = TheRegistry().thumbnail;
    // A missing picture or a zero side answers null, which makes the thumbnail request fail.
    return t.rgba && t.width > 0 && t.height > 0 ? &t : nullptr;
}

}  // namespace ffglqs
