/*
 * Moves pictures between PNG files and an Image through stb. Both directions pass through
 * FlipRows, because stb works with the top row first while an Image starts at the bottom.
 */
#include "host/image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

namespace host {
namespace {

// Row y lands at height - 1 - y: with height 3, row 0 goes to 2 and row 1 stays. The buffers must
// not overlap, as memcpy requires.
void FlipRows(const uint8_t* from, uint8_t* to, int width, int height) {
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y) std::memcpy(to + size_t(height - 1 - y) * row, from + size_t(y) * row, row);
}

}  // namespace

bool LoadPng(const std::string& path, Image* image, std::string* error) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    // Returns before *image is touched, so a failed load leaves the caller's picture as it was.
    if (!pixels) {
        if (error) *error = "cannot load '" + path + "': " + stbi_failure_reason();
        return false;
    }
    *image = Image(width, height);
    FlipRows(pixels, image->rgba.data(), width, height);
    stbi_image_free(pixels);
    return true;
}

bool SavePng(const std::string& path, const Image& image, std::string* error) {
    // FlipRows goes by the dimensions alone, so a shorter rgba would be read past its end.
    if (image.empty() || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        if (error) *error = "cannot save '" + path + "': the picture is empty or its size does not match";
        return false;
    }
    std::vector<uint8_t> topDown(image.rgba.size());
    FlipRows(image.rgba.data(), topDown.data(), image.width, image.height);
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, topDown.data(), image.width * 4)) {
        if (error) *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace host
