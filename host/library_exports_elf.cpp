/*
 * Reads the export list of a 64-bit little-endian ELF library straight from its bytes. It walks
 * the section headers to the first dynamic symbol table, follows that section's link to the string
 * table, and collects the names of the symbols that are not undefined. A failure part-way can
 * leave some names in the list, so callers must go by the return value.
 */
#if !defined(_WIN32)

#include "host/binary_file.h"
#include "host/library_exports.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace host {

bool ListExportedSymbols(const std::string& path, std::vector<std::string>* names, std::string* error) {
    names->clear();
    std::vector<char> file;
    if (!ReadWholeFile(path, &file)) return Fail(error, "cannot open '" + path + "'");

    Elf64_Ehdr header;
    if (!ReadAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return Fail(error, "'" + path + "' is not an ELF file");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return Fail(error, "'" + path + "' is not a 64-bit little-endian ELF file");

    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!ReadAt(file, header.e_shoff + uint64_t(i) * header.e_shentsize, &section))
            return Fail(error, "truncated section table");
        if (section.sh_type != SHT_DYNSYM) continue;

        Elf64_Shdr strings;
        // In a SHT_DYNSYM section, sh_link is the index of the section that holds the names.
        if (!ReadAt(file, header.e_shoff + uint64_t(section.sh_link) * header.e_shentsize, &strings))
            return Fail(error, "truncated section table");
        // Also keeps the division below from dividing by zero. Larger entries are accepted because
        // the loop steps by sh_entsize: 240 bytes at 24 each give count 10, so entries 1 to 9 are
        // read.
        if (section.sh_entsize < sizeof(Elf64_Sym)) return Fail(error, "bad dynamic symbol size");
        const uint64_t count = section.sh_size / section.sh_entsize;
        for (uint64_t s = 1; s < count; ++s) {  // entry 0 is the reserved null symbol
            Elf64_Sym sym;
            if (!ReadAt(file, section.sh_offset + s * section.sh_entsize, &sym))
                return Fail(error, "truncated dynamic symbol table");
            if (sym.st_shndx == SHN_UNDEF) continue;  // imported, not exported
            const uint64_t nameOffset = strings.sh_offset + sym.st_name;
            // Past this check at least one byte remains, so strnlen can stop at the end of the
            // file when a terminator is missing.
            if (nameOffset >= file.size()) return Fail(error, "bad symbol name offset");
            const char* name = file.data() + nameOffset;
            names->emplace_back(name, strnlen(name, file.size() - nameOffset));
        }
        std::sort(names->begin(), names->end());
        return true;
    }
    return Fail(error, "'" + path + "' has no dynamic symbol table");
}

}  // namespace host

#endif
