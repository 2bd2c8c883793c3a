/*
 * Reads the named exports of a Windows library straight from the bytes of its PE file. The headers
 * lead to the export table's address and to the section table; that address, like those of the
 * name table and the names, is relative to the loaded image, so RvaToOffset must turn it into a
 * file offset before anything is read there. The sections therefore have to be collected first. A
 * failure part-way can leave some names in the list.
 */
#if defined(_WIN32)  // elsewhere: library_exports_elf.cpp

#include "host/binary_file.h"
#include "host/library_exports.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace host {
namespace {

// Offsets of the PE/COFF fields read here (all little-endian).
constexpr uint64_t kDosNewHeaderOffset = 0x3C;  // uint32: where "PE\0\0" starts
constexpr uint64_t kCoffHeaderSize = 20;
constexpr uint16_t kMagicPE32 = 0x10B;
constexpr uint16_t kMagicPE32Plus = 0x20B;
constexpr uint64_t kSectionHeaderSize = 40;

// Where a section sits in memory (virtual) and in the file (raw); the two layouts differ, which is
// why addresses need translating.
struct Section {
    uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// File offset of a relative virtual address, through the section that holds it.
bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint64_t* offset) {
    for (const Section& s : sections) {
        // Either size may be the larger. With virtualAddress 0x1000, virtualSize 0x300, rawSize
        // 0x200 and rawOffset 0x400, address 0x1100 maps to file offset 0x500, while 0x1250 lies
        // in the section but past its raw data and fails.
        const uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
            const uint32_t within = rva - s.virtualAddress;
            if (within >= s.rawSize) return false;  // zero-filled at load time, not in the file
            *offset = uint64_t(s.rawOffset) + within;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ListExportedSymbols(const std::string& path, std::vector<std::string>* names, std::string* error) {
    names->clear();
    std::vector<char> file;
    if (!ReadWholeFile(path, &file)) return Fail(error, "cannot open '" + path + "'");

    uint32_t peOffset = 0;
    char signature[4] = {};
    if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z' || !ReadAt(file, kDosNewHeaderOffset, &peOffset) ||
        !ReadAt(file, peOffset, &signature) || std::memcmp(signature, "PE\0\0", 4) != 0)
        return Fail(error, "'" + path + "' is not a PE file");

    // The COFF header follows the 4-byte signature: with peOffset 0x80 it starts at 0x84, the
    // optional header at 0x98, and the directories of a PE32+ file at 0x108.
    const uint64_t coff = uint64_t(peOffset) + 4;
    uint16_t sectionCount = 0, optionalHeaderSize = 0, magic = 0;
    const uint64_t optional = coff + kCoffHeaderSize;
    if (!ReadAt(file, coff + 2, &sectionCount) || !ReadAt(file, coff + 16, &optionalHeaderSize) ||
        !ReadAt(file, optional, &magic))
        return Fail(error, "truncated PE header");
    if (magic != kMagicPE32 && magic != kMagicPE32Plus) return Fail(error, "unknown optional header kind");

    // The data directories follow the fixed part of the optional header;
    // entry 0 is the export table.
    const uint64_t directories = optional + (magic == kMagicPE32Plus ? 112 : 96);
    uint32_t directoryCount = 0, exportRva = 0, exportSize = 0;
    // The directory count is the last field before the directories, hence the minus 4. Each
    // directory is an address followed by a size.
    if (!ReadAt(file, directories - 4, &directoryCount) || !ReadAt(file, directories, &exportRva) ||
        !ReadAt(file, directories + 4, &exportSize))
        return Fail(error, "truncated optional header");
    if (directoryCount == 0 || exportRva == 0 || exportSize == 0)
        return Fail(error, "'" + path + "' has no export table");

    std::vector<Section> sections;
    // The header's own stated size is used, not the end of the directories, since that size
    // decides where the section table begins.
    const uint64_t sectionTable = optional + optionalHeaderSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = sectionTable + uint64_t(i) * kSectionHeaderSize;
        Section s{};
        if (!ReadAt(file, at + 8, &s.virtualSize) || !ReadAt(file, at + 12, &s.virtualAddress) ||
            !ReadAt(file, at + 16, &s.rawSize) || !ReadAt(file, at + 20, &s.rawOffset))
            return Fail(error, "truncated section table");
        sections.push_back(s);
    }

    uint64_t exportTable = 0;
    uint32_t nameCount = 0, namesRva = 0;
    uint64_t namesOffset = 0;
    // Within the export table, offset 24 holds the number of names and offset 32 the address of
    // the array of name addresses.
    if (!RvaToOffset(sections, exportRva, &exportTable) || !ReadAt(file, exportTable + 24, &nameCount) ||
        !ReadAt(file, exportTable + 32, &namesRva))
        return Fail(error, "export table outside the file");
    // With no names the array's address may be zero, so it is looked up only when there is
    // something to read; the result is then an empty list and success.
    if (nameCount > 0 && !RvaToOffset(sections, namesRva, &namesOffset))
        return Fail(error, "export name table outside the file");

    // Exports by ordinal alone have no name and no place in the list.
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint32_t nameRva = 0;
        uint64_t nameOffset = 0;
        if (!ReadAt(file, namesOffset + uint64_t(i) * 4, &nameRva) || !RvaToOffset(sections, nameRva, &nameOffset) ||
            nameOffset >= file.size())
            return Fail(error, "bad export name at entry " + std::to_string(i));
        const char* name = file.data() + nameOffset;
        names->emplace_back(name, strnlen(name, file.size() - nameOffset));
    }
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace host

#endif
