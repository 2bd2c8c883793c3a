/*
 * Turns the bytes of a PNG or JPEG into an upright RGBA image with rows bottom-up. DecodePicture
 * chooses the decoder by the first bytes; each decoder holds the header's size against maxPixels
 * before it allocates, then fills a tightly packed top-down buffer. For a JPEG, ExifOrientation
 * reads the turn from the same bytes and Orient applies it. FlipRows comes last and writes into
 * the caller's image, which stays untouched when decoding fails.
 */
#include "tools/media/picture_decoding.h"

#include "tools/media/pixels.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tools {
namespace {

// The caller makes sure two bytes are there. The bytes 01 12 give 0x0112 big-endian and 0x1201
// little-endian.
unsigned Read16(const uint8_t* p, bool bigEndian) { return bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]; }

uint32_t Read32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? (uint32_t(Read16(p, true)) << 16) | Read16(p + 2, true)
                     : (uint32_t(Read16(p + 2, false)) << 16) | Read16(p, false);
}

// `topDown` (width x height RGBA, rows top-down) turned upright as EXIF
// `orientation` says; width and height swap for the quarter turns.
void Orient(int orientation, std::vector<uint8_t>* topDown, int* width, int* height) {
    if (orientation == 1) return;
    const int w = *width, h = *height;
    const bool quarter = orientation >= 5;
    const int outW = quarter ? h : w, outH = quarter ? w : h;
    std::vector<uint8_t> out(topDown->size());
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            // The loops run over the output and look up the source pixel for each place, so no
            // output pixel is missed. With orientation 6 a 3x2 picture becomes 2x3: output (0,0)
            // comes from source (0,1), the bottom left corner moving to the top left.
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

// libjpeg's error manager first, so the pointer it hands back leads here.
struct JpegErrors {
    jpeg_error_mgr manager;
    // Set by setjmp in DecodeJpeg before the first libjpeg call that can fail; OnJpegError jumps
    // to it.
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error_exit does not return. The text is formatted into JpegErrors,
// which lives in DecodeJpeg's frame and so is still there after the jump.
[[noreturn]] void OnJpegError(j_common_ptr info) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->escape, 1);
}

// libjpeg only warns about damaged data and fills the gaps with grey: such a
// picture is refused. That includes stray bytes where a marker belongs, which
// libjpeg skips: in the picture data they mostly come with other pixels than
// the original's. An unknown JFIF revision changes no pixel and is let pass.
void OnJpegMessage(j_common_ptr info, int level) {
    // Negative levels are warnings; trace messages have levels from 0 up and are dropped.
    if (level < 0 && info->err->msg_code != JWRN_JFIF_MAJOR) OnJpegError(info);
}

// CMYK as libjpeg gives it, in place to RGBA; Adobe's files store the inks inverted.
void CmykToRgba(uint8_t* row, int width, bool inverted) {
    for (int x = 0; x < width; ++x, row += 4) {
        int c = row[0], m = row[1], y = row[2], k = row[3];
        // From here on 255 means no ink, so a product of two values is the light left over. Plain
        // c = 155 and k = 127 become 100 and 128, and red is 100 * 128 / 255 = 50.
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[0] = uint8_t(c * k / 255);
        row[1] = uint8_t(m * k / 255);
        row[2] = uint8_t(y * k / 255);
        row[3] = 255;
    }
}

// Nothing with a destructor lives in this frame: the error path leaves it by longjmp.
bool DecodeJpeg(const uint8_t* bytes, size_t size, uint64_t maxPixels, std::vector<uint8_t>* topDown, int* width,
                int* height, std::string* why) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    // jpeg_std_error fills in all the default handlers, so the two replacements must be set after
    // it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    // setjmp returns 0 on the direct call; any later libjpeg error or refused warning arrives here
    // with 1. Destroying the object frees everything libjpeg allocated for it.
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        *why = errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (uint64_t(info.image_width) * info.image_height > maxPixels) {
        *why = TooManyPixels(info.image_width, info.image_height, maxPixels);
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg converts YCCK to CMYK but neither of them to RGB, so those pictures are finished row
    // by row in CmykToRgba. Both output layouts take four bytes a pixel, so one buffer size serves
    // both.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    *width = int(info.output_width);
    *height = int(info.output_height);
    topDown->assign(size_t(*width) * size_t(*height) * 4, 0);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        uint8_t* row = topDown->data() + size_t(info.output_scanline) * size_t(*width) * 4;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        if (cmyk) CmykToRgba(row, *width, info.saw_Adobe_marker);
    }
    // This reads on to the end marker, so damage found after the last row still leads to the
    // setjmp branch and refuses the picture.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DecodePng(const uint8_t* bytes, size_t size, uint64_t maxPixels, std::vector<uint8_t>* topDown, int* width,
               int* height, std::string* why) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified interface needs the version set and the rest of the struct zeroed before
    // the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) {
        *why = image.message;
        return false;
    }
    if (uint64_t(image.width) * image.height > maxPixels) {
        *why = TooManyPixels(image.width, image.height, maxPixels);
        // Needed on this way out because png_image_finish_read, which otherwise releases the
        // reader, is not reached.
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;  // 8 bits, straight alpha
    topDown->assign(size_t(image.width) * size_t(image.height) * 4, 0);
    // A row stride of 0 means rows tightly packed and top-down.
    if (!png_image_finish_read(&image, nullptr, topDown->data(), 0, nullptr)) {
        *why = image.message;
        return false;
    }
    *width = int(image.width);
    *height = int(image.height);
    return true;
}

}  // namespace

std::string TooManyPixels(uint64_t width, uint64_t height, uint64_t maxPixels) {
    // For 20000x10000 pixels the text says 200.0 megapixels and 0.80 GB, at four bytes a pixel.
    const double pixels = double(width) * double(height);
    char text[200];
    std::snprintf(text, sizeof text,
                  "it is %llux%llu pixels (%.1f megapixels, %.2f GB decoded), more than the %g megapixels allowed "
                  "(--max-megapixels raises it)",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), pixels / 1e6,
                  pixels * 4 / 1e9, double(maxPixels) / 1e6);
    return text;
}

int ExifOrientation(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    // Walks the header segments: 0xFF, a marker byte, then a big-endian length that counts its own
    // two bytes but not the marker. A segment at 2 with length 16 is followed by one at 20.
    for (size_t at = 2; at + 4 <= size && data[at] == 0xFF;) {
        const unsigned marker = data[at + 1];
        const size_t length = Read16(data + at + 2, true);
        // A length under 2 would make segmentSize wrap around, and one past the end of the data
        // would lead reads outside it.
        if (marker == 0xDA || length < 2 || at + 2 + length > size) break;  // the picture data: no more headers
        const uint8_t* segment = data + at + 4;
        const size_t segmentSize = length - 2;
        // 14 is the 6-byte Exif prefix plus the 8-byte TIFF header, so the reads of tiff[0] to
        // tiff[7] below stay inside the segment.
        if (marker == 0xE1 && segmentSize >= 14 && std::memcmp(segment, "Exif\0\0", 6) == 0) {
            const uint8_t* tiff = segment + 6;
            const size_t tiffSize = segmentSize - 6;
            const bool big = tiff[0] == 'M';
            if (!(big ? tiff[1] == 'M' : tiff[0] == 'I' && tiff[1] == 'I')) return 1;
            const size_t ifd = Read32(tiff + 4, big);
            if (ifd + 2 > tiffSize) return 1;
            const unsigned entries = Read16(tiff + ifd, big);
            // Entries are 12 bytes each, and the whole entry must fit, whatever count the file
            // claims. With ifd 8 and tiffSize 34, two entries are read (ending at 22 and 34) and a
            // third is not.
            for (unsigned e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= tiffSize; ++e) {
                const uint8_t* entry = tiff + ifd + 2 + 12 * e;
                if (Read16(entry, big) != 0x0112) continue;
                // The value field starts 8 bytes into an entry, after tag, type and count; a
                // 16-bit value fills its first two bytes in either byte order.
                const unsigned value = Read16(entry + 8, big);
                // Anything outside 1 to 8 counts as upright, so Orient gets no value it has no
                // case for.
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

bool DecodePicture(const uint8_t* bytes, size_t size, uint64_t maxPixels, host::Image* straight, std::string* why) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const uint8_t kJpegStart[3] = {0xFF, 0xD8, 0xFF};
    std::vector<uint8_t> topDown;
    int width = 0, height = 0;
    if (size >= sizeof kPngSignature && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0) {
        if (!DecodePng(bytes, size, maxPixels, &topDown, &width, &height, why)) return false;
    } else if (size >= sizeof kJpegStart && std::memcmp(bytes, kJpegStart, sizeof kJpegStart) == 0) {
        if (!DecodeJpeg(bytes, size, maxPixels, &topDown, &width, &height, why)) return false;
        // Must come before the image is made, since a quarter turn swaps width and height.
        Orient(ExifOrientation(bytes, size), &topDown, &width, &height);
    } else {
        *why = "it starts like neither";
        return false;
    }
    *straight = host::Image(width, height);
    FlipRows(topDown.data(), straight->rgba.data(), width, height);
    return true;
}

}  // namespace tools
