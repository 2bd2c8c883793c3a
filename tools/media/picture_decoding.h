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

// `bytes` (a PNG or JPEG file's content) as straight RGBA with rows
// bottom-up, upright as its EXIF orientation says. A picture whose header
// declares more than `maxPixels` is refused before any pixel is decoded, so a
// small file claiming a huge size cannot take all memory. False with the
// reason in `why`.
bool DecodePicture(const uint8_t* bytes, size_t size, uint64_t maxPixels, host::Image* straight, std::string* why);

// Why a picture or frame of width x height is refused under `maxPixels`: the
// size, the megapixels, the memory it would take, the limit and how to raise it.
std::string TooManyPixels(uint64_t width, uint64_t height, uint64_t maxPixels);

// The EXIF orientation (1..8) in a JPEG file's bytes; 1 when it has none.
int ExifOrientation(const uint8_t* bytes, size_t size);

}  // namespace tools
