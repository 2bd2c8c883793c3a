// Still pictures on disk: PNG and JPEG in (through stb_image), PNG and JPEG
// out. Files hold straight alpha and rows top-down; these functions take and
// give host::Image with straight alpha and rows bottom-up.
#pragma once

#include "host/image.h"

#include <string>

namespace zr {

enum class PictureFormat { kNone, kPng, kJpeg };

// By the name's extension, case-insensitive: .png, .jpg, .jpeg.
PictureFormat PictureFormatOf(const std::string& path);

// Any PNG or JPEG as RGBA8; pictures without alpha come back opaque.
bool ReadPicture(const std::string& path, host::Image* straight, std::string* error);

// JPEG drops alpha: give it an opaque picture.
bool WritePicture(const std::string& path, PictureFormat format, const host::Image& straight, std::string* error);

}  // namespace zr
