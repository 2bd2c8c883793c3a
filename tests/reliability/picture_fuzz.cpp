// libFuzzer target of the still-picture inputs of zyli-render and zyli-live:
// any bytes decoded as a PNG or JPEG file, the EXIF orientation included.
// Refusing them is fine; reading outside them, a picture whose pixels do not
// match its size, or a refusal without a reason aborts.
#include "tools/media/picture_decoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Smaller than the tools' limit: the fuzzer keeps to its memory and time.
constexpr uint64_t kFuzzMaxPixels = uint64_t(1) << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
