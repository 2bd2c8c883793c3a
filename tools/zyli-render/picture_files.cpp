#include "tools/zyli-render/picture_files.h"

#include "tools/zyli-render/pixels.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zr {

PictureFormat PictureFormatOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return PictureFormat::kNone;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png") return PictureFormat::kPng;
    if (ext == "jpg" || ext == "jpeg") return PictureFormat::kJpeg;
    return PictureFormat::kNone;
}

bool ReadPicture(const std::string& path, host::Image* straight, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
    std::fclose(file);
    if (!pixels) {
        *error = "cannot read '" + path + "' as a PNG or JPEG picture: " + stbi_failure_reason();
        return false;
    }
    *straight = host::Image(width, height);
    FlipRows(pixels, straight->rgba.data(), width, height);
    stbi_image_free(pixels);
    return true;
}

bool WritePicture(const std::string& path, PictureFormat format, const host::Image& straight, std::string* error) {
    std::vector<uint8_t> topDown(straight.rgba.size());
    FlipRows(straight.rgba.data(), topDown.data(), straight.width, straight.height);
    errno = 0;
    int ok = 0;
    if (format == PictureFormat::kJpeg)
        ok = stbi_write_jpg(path.c_str(), straight.width, straight.height, 4, topDown.data(), 92);
    else
        ok = stbi_write_png(path.c_str(), straight.width, straight.height, 4, topDown.data(), straight.width * 4);
    if (!ok) {
        *error = "cannot write '" + path + "'";
        if (errno) *error += std::string(": ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace zr
