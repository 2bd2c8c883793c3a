/*
 * Stands in front of the driver's glTexImage2D and, on request, refuses an allocation or fills it
 * with noise. The replacement entry point passes its call and the real function to
 * TexImage2DWithFaults, which consults one process-wide record. The scoped classes only set and
 * read that record, so scopes of one kind do not nest: the inner one overwrites the settings, and
 * its end switches the fault off for the outer one too.
 */
#include "tests/support/texture_faults.h"

#include "host/gl_api.h"

#if defined(_WIN32)
#include "tests/support/import_patch_windows.h"
#else
#include <dlfcn.h>
#endif

#include <vector>

namespace {

struct Faults {
    bool garbage = false;
    uint32_t state = 1;  // xorshift
    bool failing = false;
    int width = 0, height = 0, skip = 0, count = 0, failed = 0;
};

// Built on first use, so texture calls made during static initialisation already find it ready.
Faults& TheFaults() {
    static Faults faults;
    return faults;
}

// A state of 0 would stay 0 for ever, hence the seed check in the constructor below. From 1 the
// next value is 270369.
uint32_t NextRandom(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Sizes the noise buffer: RGBA half floats give 4 * 2 = 8. Formats not named count as one channel,
// types not named as one byte.
size_t BytesPerTexel(GLenum format, GLenum type) {
    const size_t channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_RG ? 2 : 1;
    const size_t size = type == GL_FLOAT ? 4 : (type == GL_HALF_FLOAT ? 2 : 1);
    return channels * size;
}

using TexImage2DFn = void(APIENTRY*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);

void TexImage2DWithFaults(TexImage2DFn real, GLenum target, GLint level, GLint internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    Faults& f = TheFaults();
    // Uploads with data go straight through. Refusal is tried before noise, so a skipped
    // allocation can still get random bytes. With skip 1 and count 2 the first match passes, the
    // second and third are refused, and the fourth passes. The mip level is not looked at.
    if (pixels == nullptr && target == GL_TEXTURE_2D) {
        if (f.failing && width == f.width && height == f.height) {
            if (f.skip > 0) {
                --f.skip;
            } else if (f.count > 0) {
                --f.count;
                ++f.failed;
                return;  // no storage: the texture stays incomplete
            }
        }
        if (f.garbage && width > 0 && height > 0) {
            // Rows stay 4-byte aligned for the formats in use (RGBA).
            std::vector<uint8_t> noise(size_t(width) * size_t(height) * BytesPerTexel(format, type));
            for (uint8_t& byte : noise) byte = static_cast<uint8_t>(NextRandom(f.state) >> 24);
            real(target, level, internalFormat, width, height, border, format, type, noise.data());
            return;
        }
    }
    real(target, level, internalFormat, width, height, border, format, type, pixels);
}

#if defined(_WIN32)
TexImage2DFn g_driverTexImage2D = nullptr;

void APIENTRY PatchedTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                GLint border, GLenum format, GLenum type, const void* pixels) {
    TexImage2DWithFaults(g_driverTexImage2D, target, level, internalFormat, width, height, border, format, type,
                         pixels);
}

// Before main, so the harness's own textures count as on Linux.
[[maybe_unused]] const bool g_patched = testsupport::PatchImportEverywhere(
    {"opengl32.dll", "glTexImage2D", reinterpret_cast<void*>(PatchedTexImage2D),
     reinterpret_cast<void**>(&g_driverTexImage2D)});
#endif

}  // namespace

#if !defined(_WIN32)
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
    // RTLD_NEXT looks past this definition; a default lookup could find this function again and
    // recurse without end.
    static const auto real = reinterpret_cast<TexImage2DFn>(dlsym(RTLD_NEXT, "glTexImage2D"));
    TexImage2DWithFaults(real, target, level, internalFormat, width, height, border, format, type, pixels);
}
#endif

namespace testsupport {

ScopedGarbageTextureMemory::ScopedGarbageTextureMemory(uint32_t seed) {
    TheFaults().garbage = true;
    TheFaults().state = seed ? seed : 1;
}
ScopedGarbageTextureMemory::~ScopedGarbageTextureMemory() { TheFaults().garbage = false; }

ScopedFailingTextureSize::ScopedFailingTextureSize(int width, int height, int skip, int count) {
    Faults& f = TheFaults();
    f.failing = true;
    f.width = width;
    f.height = height;
    f.skip = skip;
    f.count = count;
    f.failed = 0;
}
ScopedFailingTextureSize::~ScopedFailingTextureSize() { TheFaults().failing = false; }
int ScopedFailingTextureSize::failed() const { return TheFaults().failed; }

}  // namespace testsupport
