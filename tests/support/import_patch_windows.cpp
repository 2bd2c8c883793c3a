#if defined(_WIN32)  // POSIX interposes by symbol: see driver_faults.list

#include "tests/support/import_patch_windows.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <vector>

namespace testsupport {
namespace {

// Points module's import slot for patch.function at the replacement; false
// when the module does not import it by name.
bool PatchModule(HMODULE module, const ImportPatch& patch) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), patch.library) != 0) continue;
        // The name table stays as linked; the address table is what the loader filled in.
        const DWORD nameTable = entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + nameTable);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), patch.function) != 0) continue;
            void** target = reinterpret_cast<void**>(&slot->u1.Function);
            // A library loaded again is already patched: keep the driver's function.
            if (*target == patch.replacement) return true;
            DWORD protection = 0;
            if (!VirtualProtect(target, sizeof *target, PAGE_READWRITE, &protection)) return false;
            *patch.original = *target;
            *target = patch.replacement;
            VirtualProtect(target, sizeof *target, protection, &protection);
            return true;
        }
    }
    return false;
}

std::vector<ImportPatch>& Patches() {
    static std::vector<ImportPatch> patches;
    return patches;
}

using LoadLibraryWFn = HMODULE(WINAPI*)(LPCWSTR);
LoadLibraryWFn g_realLoadLibraryW = nullptr;

HMODULE WINAPI LoadLibraryWAndPatch(LPCWSTR path) {
    HMODULE module = g_realLoadLibraryW(path);
    const DWORD error = GetLastError();  // the caller reports the load's own error
    if (module)
        for (const ImportPatch& patch : Patches()) PatchModule(module, patch);
    SetLastError(error);
    return module;
}

bool HookLibraryLoads() {
    static const bool hooked = PatchModule(
        GetModuleHandleW(nullptr), {"kernel32.dll", "LoadLibraryW", reinterpret_cast<void*>(LoadLibraryWAndPatch),
                                    reinterpret_cast<void**>(&g_realLoadLibraryW)});
    return hooked;
}

}  // namespace

bool PatchImportEverywhere(const ImportPatch& patch) {
    Patches().push_back(patch);
    const bool self = PatchModule(GetModuleHandleW(nullptr), patch);
    return HookLibraryLoads() && self;
}

}  // namespace testsupport

#endif
