/*
 * Gathers what registration objects hand over in their constructors into one shared record and
 * gives it back through read functions. The constructors have to run first, as static objects do
 * while the library loads, for the readers to see a filled record. A second plug-in registration
 * withdraws the factory, so a null factory stands both for nothing registered and for a refusal.
 */
#include "platform/plugin_registry.h"

#include "platform/log.h"

#include <cstring>
#include <string>

namespace ffglqs {
namespace {

struct Registry {
    ffgl::PluginInfoStruct info{};
    ffgl::PluginExtendedInfoStruct extended{};
    PluginFactory factory = nullptr;
    Thumbnail thumbnail;
    int registrations = 0;
    char firstId[5] = {};
};

// Built on the first call, so registration objects in different source files may be constructed in
// any order and still find it ready.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

PluginRegistration::PluginRegistration(PluginFactory factory, const char uniqueId[4], const char* name,
                                       uint32_t apiMajor, uint32_t apiMinor, uint32_t pluginMajor,
                                       uint32_t pluginMinor, uint32_t type, const char* description,
                                       const char* about) {
    Registry& r = TheRegistry();
    if (++r.registrations > 1) {
        // Which one would win depends on the link order: neither does.
        char id[5] = {};
        std::memcpy(id, uniqueId, 4);
        const std::string text = "a second plug-in registers in this library (" + std::string(id) + " \"" +
                                 (name ? name : "") + "\" after " + r.firstId + "): it answers no plug-in; "
                                 "build each effect into a library of its own";
        ffglex::LogError("plug-in refused:", text.c_str());
        // The first plug-in's information stays in the record; only the factory is cleared. The
        // count never falls, so a third registration ends here too.
        r.factory = nullptr;
        return;
    }
    std::memcpy(r.firstId, uniqueId, 4);
    r.factory = factory;
    r.info.apiMajor = apiMajor;
    r.info.apiMinor = apiMinor;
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
    // Keeps the pointer, not the pixels, so they must outlive the record's use. A later
    // registration replaces this one.
    TheRegistry().thumbnail = Thumbnail{width, height, rgba};
}

const ffgl::PluginInfoStruct& RegisteredInfo() { return TheRegistry().info; }
const ffgl::PluginExtendedInfoStruct& RegisteredExtendedInfo() { return TheRegistry().extended; }
PluginFactory RegisteredFactory() { return TheRegistry().factory; }

const Thumbnail* RegisteredThumbnail() {
    const Thumbnail& t = TheRegistry().thumbnail;
    // A 160 x 0 picture counts as no thumbnail, as do null pixels.
    return t.rgba && t.width > 0 && t.height > 0 ? &t : nullptr;
}

}  // namespace ffglqs
