// libFuzzer target of the still-picture inputs of zyli-render and zyli-live:
// any bytes decoded as a PNG or JPEG file, the EXIF orientation included.
// Refusing them is fine; reading outside them, a picture whose pixels do not
// match its size, or a refusal without a reason aborts.
//
// What it covers: our decoding code (signatures, the pixel limit, CMYK, the
// EXIF reader and orientation) with coverage feedback and the sanitizers,
// and libpng and libjpeg-turbo as Debian builds them, without either: the
// fuzzer cannot see which of their branches an input reaches, and a fault
// inside them shows only as a crash or as a result our checks refuse, not as
// a sanitizer report (instrumented builds of them are not packaged). So that
// mutants get past libpng's first check into its chunk readers and inflater
// at all, every chunk's CRC is made right again before decoding; JPEG has no
// such check.
#include "tools/media/picture_decoding.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Smaller than the tools' limit: the fuzzer keeps to its memory and time.
constexpr uint64_t kFuzzMaxPixels = uint64_t(1) << 22;

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A PNG's chunks with their CRCs computed again; other bytes as they are.
void FixPngCrcs(std::vector<uint8_t>* bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes->size() < 8 || std::memcmp(bytes->data(), kSignature, 8) != 0) return;
    for (size_t at = 8; at + 12 <= bytes->size();) {
        const uint32_t length = Big32(bytes->data() + at);
        if (length > bytes->size() - at - 12) return;
        uint8_t* crc = bytes->data() + at + 8 + length;
        const uint32_t value = uint32_t(crc32(0, bytes->data() + at + 4, uInt(length + 4)));
        for (int i = 0; i < 4; ++i) crc[i] = uint8_t(value >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::vector<uint8_t> bytes(input, input + size);
    FixPngCrcs(&bytes);
    const uint8_t* data = bytes.data();
    host::Image picture;
    std::string why;
    if (tools::DecodePicture(data, size, kFuzzMaxPixels, &picture, &why)) {
        const uint64_t pixels = uint64_t(picture.width) * uint64_t(picture.height);
        if (picture.empty() || pixels > kFuzzMaxPixels || picture.rgba.size() != pixels * 4) std::abort();
    } else if (why.empty()) {
        std::abort();
    }
    // The orientation reader on its own sees every byte string, not only decodable ones.
    const int orientation = tools::ExifOrientation(data, size);
    if (orientation < 1 || orientation > 8) std::abort();
    return 0;
}
