// Still pictures on disk: PNG and JPEG in (see picture_decoding.h), PNG and
// JPEG out. Files hold straight alpha and rows top-down; these functions take
// and give host::Image with straight alpha and rows bottom-up.
#pragma once

#include "host/image.h"

#include <cstdint>
#include <string>

namespace tools {

enum class PictureFormat { kNone, kPng, kJpeg };

// By the name's extension, case-insensitive: .png, .jpg, .jpeg.
PictureFormat PictureFormatOf(const std::string& path);

// What kind of picture the file's first bytes say it is: "PNG", "JPEG", or
// another still format's name ("TIFF", "BMP", "WebP", "AVIF", "HEIF"), which
// is not read; empty for anything else (a clip, say, or an unreadable file).
std::string PictureKindInFile(const std::string& path);

// Any PNG or JPEG as RGBA8; pictures without alpha come back opaque. One of
// more than `maxPixels` is refused before it is decoded.
bool ReadPicture(const std::string& path, uint64_t maxPixels, host::Image* straight, std::string* error);

class PendingFile;

// JPEG drops alpha: give it an opaque picture. Written whole under a
// temporary name and renamed to `path`: a failed write (a full disk) leaves
// nothing, and the error names `path`.
bool WritePicture(const std::string& path, PictureFormat format, const host::Image& straight, std::string* error);
// The same into a file reserved already, which the caller commits.
bool WritePictureInto(PendingFile* file, PictureFormat format, const host::Image& straight, std::string* error);

}  // namespace tools
