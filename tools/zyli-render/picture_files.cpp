/*
 * Loads and saves still pictures through the stb libraries and tells the file format from a name.
 * Reading takes the whole file into memory first, since the decoder and the EXIF scan both work on
 * its bytes; the decoded rows are turned upright while still top-down and only then flipped to the
 * bottom-up order of host::Image. Writing flips the rows back and encodes them. Failures come back
 * as false with a message that names the path.
 */
#include "tools/zyli-render/picture_files.h"

#include "tools/zyli-render/pixels.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zr {
namespace {

unsigned Read16(const uint8_t* p, bool bigEndian) { return bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]; }

// Joins two 16-bit halves, the high one first in big-endian data and last in little-endian: 00 00
// 00 08 and 08 00 00 00 both give 8. Nothing is checked here, so the caller must know that four
// bytes are there.
uint32_t Read32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? (uint32_t(Read16(p, true)) << 16) | Read16(p + 2, true)
                     : (uint32_t(Read16(p + 2, false)) << 16) | Read16(p, false);
}

// The EXIF orientation (1..8) of a JPEG file's bytes; 1 when it has none.
// Phones store pictures as the sensor saw them and say here how to turn them.
int ExifOrientation(const std::vector<uint8_t>& file) {
    const uint8_t* data = file.data();
    const size_t size = file.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    // Each pass steps over one segment. The length counts its own two bytes but not the two of the
    // marker: a length of 16 means 14 bytes of content and moves `at` on by 18.
    for (size_t at = 2; at + 4 <= size && data[at] == 0xFF;) {
        const unsigned marker = data[at + 1];
        const size_t length = Read16(data + at + 2, true);
        // A length below 2 would make `length - 2` wrap to a huge size; the last test keeps the
        // whole segment inside the file.
        if (marker == 0xDA || length < 2 || at + 2 + length > size) break;  // the picture data: no more headers
        const uint8_t* segment = data + at + 4;
        const size_t segmentSize = length - 2;
        // Fourteen bytes are the six of the Exif tag plus the eight of the TIFF header, so the
        // reads up to tiff + 7 stay inside the segment.
        if (marker == 0xE1 && segmentSize >= 14 && std::memcmp(segment, "Exif\0\0", 6) == 0) {
            const uint8_t* tiff = segment + 6;
            const size_t tiffSize = segmentSize - 6;
            const bool big = tiff[0] == 'M';
            if (!(big ? tiff[1] == 'M' : tiff[0] == 'I' && tiff[1] == 'I')) return 1;
            // Offsets in the TIFF block count from its own first byte, not from the start of the
            // file.
            const size_t ifd = Read32(tiff + 4, big);
            if (ifd + 2 > tiffSize) return 1;
            const unsigned entries = Read16(tiff + ifd, big);
            // The second test stops a count that claims more 12-byte entries than the segment
            // holds.
            for (unsigned e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= tiffSize; ++e) {
                const uint8_t* entry = tiff + ifd + 2 + 12 * e;
                if (Read16(entry, big) != 0x0112) continue;
                // The value follows the tag, type and count, and a 16-bit one fills the first two
                // of its four bytes in either byte order.
                const unsigned value = Read16(entry + 8, big);
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

// `topDown` (width x height RGBA, rows top-down) turned upright as EXIF
// `orientation` says; width and height swap for the quarter turns.
void Orient(int orientation, std::vector<uint8_t>* topDown, int* width, int* height) {
    if (orientation == 1) return;
    const int w = *width, h = *height;
    const bool quarter = orientation >= 5;
    // The loops walk the output and look up the source pixel for each place, so every output pixel
    // is written once. With orientation 6 a 4x3 picture becomes 3x4, and output (2, 0) takes
    // source (0, 3 - 1 - 2) = (0, 0): the top left corner lands at the top right.
    const int outW = quarter ? h : w, outH = quarter ? w : h;
    std::vector<uint8_t> out(topDown->size());
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;                 // mirrored
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;  // upside down
                case 4: sy = h - 1 - y; break;                 // mirrored upside down
                case 5: sx = y; sy = x; break;                 // transposed
                case 6: sx = y; sy = h - 1 - x; break;         // turn a quarter clockwise
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;  // transverse
                case 8: sx = w - 1 - y; sy = x; break;         // turn a quarter anticlockwise
                default: break;
            }
            std::memcpy(&out[(size_t(y) * outW + x) * 4], &(*topDown)[(size_t(sy) * w + sx) * 4], 4);
        }
    topDown->swap(out);
    *width = outW;
    *height = outH;
}

}  // namespace

PictureFormat PictureFormatOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot in a folder name is no extension: "shots.v2/take" gives kNone.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return PictureFormat::kNone;
    std::string ext = path.substr(dot + 1);
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes.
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
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    int width = 0, height = 0, channels = 0;
    // The decoder takes its length as an int, so a larger file is turned away before the cast. The
    // final 4 asks for RGBA whatever the file holds.
    stbi_uc* pixels = bytes.size() > size_t(INT32_MAX) ? nullptr
                                                       : stbi_load_from_memory(bytes.data(), int(bytes.size()), &width,
                                                                               &height, &channels, 4);
    if (!pixels) {
        *error = "cannot read '" + path + "' as a PNG or JPEG picture: " + (stbi_failure_reason() ? stbi_failure_reason() : "too large");
        return false;
    }
    std::vector<uint8_t> topDown(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    // This may swap width and height, so the image is sized only afterwards.
    Orient(ExifOrientation(bytes), &topDown, &width, &height);
    *straight = host::Image(width, height);
    FlipRows(topDown.data(), straight->rgba.data(), width, height);
    return true;
}

bool WritePicture(const std::string& path, PictureFormat format, const host::Image& straight, std::string* error) {
    std::vector<uint8_t> topDown(straight.rgba.size());
    FlipRows(straight.rgba.data(), topDown.data(), straight.width, straight.height);
    // Cleared so that a failure below cannot report a reason left by some earlier call; if errno
    // stays 0, the message gives none.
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
