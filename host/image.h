// An RGBA8 picture in memory, rows from the bottom up as GL lays them out,
// and PNG files to load it from and save it to (PNG rows are flipped on the way).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, row 0 at the bottom

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}

    uint8_t* Pixel(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* Pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    bool empty() const { return width <= 0 || height <= 0; }

    // Makes it w x h for a picture to be written over it whole: as it is when
    // it has that size already (what a frame loop reuses), else a new one.
    void SizeFor(int w, int h) {
        if (width != w || height != h) *this = Image(w, h);
    }
};

// Any PNG (grey, palette, 16-bit...) comes back as RGBA8.
bool LoadPng(const std::string& path, Image* image, std::string* error);
bool SavePng(const std::string& path, const Image& image, std::string* error);

}  // namespace host
