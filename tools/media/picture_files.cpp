/*
 * Moves pictures between disk and memory. ReadPicture loads a whole file and leaves recognising
 * and decoding it to DecodePicture; the writers encode in memory and give the finished bytes to a
 * PendingFile. PictureFormatOf judges by the path alone, PictureKindInFile by the first bytes
 * alone, so the two may disagree about one file. Rows are turned over here on the way out, and
 * inside DecodePicture on the way in.
 */
#include "tools/media/picture_files.h"

#include "tools/media/pending_file.h"
#include "tools/media/picture_decoding.h"
#include "tools/media/pixels.h"

#include <stb/stb_image_write.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tools {

PictureFormat PictureFormatOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "a.b/shot" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return PictureFormat::kNone;
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png") return PictureFormat::kPng;
    if (ext == "jpg" || ext == "jpeg") return PictureFormat::kJpeg;
    return PictureFormat::kNone;
}

std::string PictureKindInFile(const std::string& path) {
    unsigned char head[16] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::string();
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Compares with `got` as well, so a short file cannot match on the zeros left in `head`.
    // strlen stops at a zero byte, which is why the zero in the TIFF signatures is tested apart.
    const auto is = [&](size_t at, const char* text) {
        const size_t n = std::strlen(text);
        return got >= at + n && std::memcmp(head + at, text, n) == 0;
    };
    if (is(0, "\x89PNG\r\n\x1a\n")) return "PNG";
    if (is(0, "\xff\xd8\xff")) return "JPEG";
    if ((is(0, "II*") && got >= 4 && head[3] == 0) || (is(0, "MM") && got >= 4 && head[2] == 0 && head[3] == '*'))
        return "TIFF";
    if (is(0, "BM")) return "BMP";
    // RIFF holds other kinds of data too, so the type after the 4-byte size must match as well.
    if (is(0, "RIFF") && is(8, "WEBP")) return "WebP";
    // These files open with a 4-byte box size, so the type and brand start at offset 4.
    if (is(4, "ftypavif") || is(4, "ftypavis")) return "AVIF";
    if (is(4, "ftypheic") || is(4, "ftypheix") || is(4, "ftypmif1")) return "HEIF";
    return std::string();
}

bool ReadPicture(const std::string& path, uint64_t maxPixels, host::Image* straight, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
    // before the file is closed.
    const bool readAll = !std::ferror(file);
    std::fclose(file);
    if (!readAll) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string why;
    if (!DecodePicture(bytes.data(), bytes.size(), maxPixels, straight, &why)) {
        *error = "cannot read '" + path + "' as a PNG or JPEG picture: " + why;
        return false;
    }
    return true;
}

bool WritePictureInto(PendingFile* file, PictureFormat format, const host::Image& straight, std::string* error) {
    std::vector<uint8_t> topDown(straight.rgba.size());
    FlipRows(straight.rgba.data(), topDown.data(), straight.width, straight.height);
    std::vector<uint8_t> bytes;
    // stb may hand over the output in several pieces, so each is added to the end.
    auto append = [](void* to, void* data, int size) {
        auto* into = static_cast<std::vector<uint8_t>*>(to);
        into->insert(into->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    // stb takes rows top-down. The JPEG encoder ignores the fourth channel; the PNG one also wants
    // the row stride in bytes.
    const int encoded =
        format == PictureFormat::kJpeg
            ? stbi_write_jpg_to_func(append, &bytes, straight.width, straight.height, 4, topDown.data(), 92)
            : stbi_write_png_to_func(append, &bytes, straight.width, straight.height, 4, topDown.data(),
                                     straight.width * 4);
    if (!encoded) {
        *error = "cannot encode '" + file->finalPath() + "'";
        return false;
    }
    return file->Write(bytes.data(), bytes.size(), error);
}

bool WritePicture(const std::string& path, PictureFormat format, const host::Image& straight, std::string* error) {
    PendingFile file;
    // The chain stops at the first failure, and the destructor of `file` then removes the
    // temporary and the folders Reserve made.
    return file.Reserve(path, error) && WritePictureInto(&file, format, straight, error) && file.Commit(error);
}

}  // namespace tools
