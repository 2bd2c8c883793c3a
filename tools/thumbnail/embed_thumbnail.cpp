// Turns the thumbnail picture that zyli-render drew when the library was
// built into a C++ source that registers it, so the library answers hosts
// from its own bytes and reads nothing from disk.
//   zyli-embed-thumbnail PICTURE.png OUT.cpp
#include "host/image.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zyli-embed-thumbnail PICTURE.png OUT.cpp\n");
        return 2;
    }
    host::Image picture;
    std::string error;
    if (!host::LoadPng(argv[1], &picture, &error)) {
        std::fprintf(stderr, "zyli-embed-thumbnail: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Made by zyli-embed-thumbnail when the library was built; do not edit.\n"
           "#include \"platform/plugin_registry.h\"\n\n"
           "namespace {\n\n"
           "const uint8_t kPixels[] = {";
    // Hosts take the rows top-down, as the picture file has them.
    size_t written = 0;
    for (int y = picture.height - 1; y >= 0; --y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 4; ++c) out << (written++ % 24 == 0 ? "\n    " : "") << int(picture.Pixel(x, y)[c]) << ",";
    out << "\n};\n\n"
        << "const ffglqs::ThumbnailRegistration kThumbnail(" << picture.width << ", " << picture.height
        << ", kPixels);\n\n}  // namespace\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "zyli-embed-thumbnail: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
