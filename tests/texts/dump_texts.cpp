// Writes every fragment text of the effect linked into this program (the
// main program, each variant, the pre-pass and state texts) into a folder,
// one file each, for a GLSL validator to read without a GL driver. The
// effect is made as the host's prototype is: constructed, no GL context.
#include "framework/fx_base.h"
#include "platform/plugin_registry.h"

#include <cstdio>
#include <fstream>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const ffglqs::PluginFactory factory = ffglqs::RegisteredFactory();
    if (!factory) {
        std::fprintf(stderr, "no plug-in registered\n");
        return 1;
    }
    std::unique_ptr<ffglqs::Plugin> plugin(factory());
    const auto* effect = dynamic_cast<const fx::FXBase*>(plugin.get());
    if (!effect) {
        std::fprintf(stderr, "the plug-in is no FXBase effect\n");
        return 1;
    }
    for (const auto& [name, text] : effect->AssembledTexts()) {
        std::ofstream out(std::string(argv[1]) + "/" + name + ".frag", std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s/%s.frag\n", argv[1], name.c_str());
            return 1;
        }
    }
    return 0;
}
