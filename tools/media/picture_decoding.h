// Still pictures decoded from bytes that came from anywhere (the web, a
// phone, a crafted file): JPEG through libjpeg-turbo, PNG through libpng,
// both made for untrusted input. Damaged or hostile data is refused with a
// reason, never read past; the EXIF orientation of a JPEG is applied.
#pragma once

#include "host/image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

// Pictures above this many pixels are refused before any is decoded, so a
// small file claiming a huge size cannot take all memory.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 28;

// `bytes` (a PNG or JPEG file's content) as straight RGBA with rows
// bottom-up, upright as its EXIF orientation says. False with the reason in
// `why`.
bool DecodePicture(const uint8_t* bytes, size_t size, uint64_t maxPixels, host::Image* straight, std::string* why);

// The EXIF orientation (1..8) in a JPEG file's bytes; 1 when it has none.
int ExifOrientation(const uint8_t* bytes, size_t size);

}  // namespace tools
