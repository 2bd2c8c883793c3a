/*
 * Opens a plug-in DLL on Windows and resolves the two functions the host needs from it. Load
 * widens the path, loads the module with error dialogs held back, and returns a PluginLibrary only
 * when both symbols are found; from then on the destructor releases the module. Function pointers
 * taken from the object must not be called after it is destroyed.
 */
#if defined(_WIN32)  // elsewhere: library_loader_posix.cpp

#include "host/library_loader.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace host {
namespace {

// Paths arrive as UTF-8, as on every other system; LoadLibraryW wants UTF-16.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call measures, the second fills. The byte count is passed explicitly, so the
    // length covers no terminator; a failed conversion gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence
    // the cast and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
    // arguments are supplied for them.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    // System messages end in a line break, which would split the line once the number is appended.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
    return message.empty() ? number : message + " (" + number + ")";
}

void* Symbol(HMODULE module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    // No error dialog for a broken or missing dependency: the caller reports it.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(Widen(path).c_str());
    // Taken before SetErrorMode or any later call can replace the thread's last error.
    const DWORD loadError = GetLastError();
    // The error mode belongs to the whole process, so it is put back before success or failure is
    // handled.
    SetErrorMode(previousMode);
    if (!module) {
        if (error) *error = "cannot load plug-in library '" + path + "': " + SystemMessage(loadError);
        return nullptr;
    }
    void* plugMain = Symbol(module, "plugMain");
    void* setLogCallback = Symbol(module, "SetLogCallback");
    if (!plugMain || !setLogCallback) {
        if (error) {
            *error = "plug-in library '" + path + "' does not export";
            if (!plugMain) *error += " plugMain";
            if (!plugMain && !setLogCallback) *error += " and";
            if (!setLogCallback) *error += " SetLogCallback";
        }
        // No PluginLibrary owns the module yet, so it has to be released by hand here.
        FreeLibrary(module);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
    lib->handle_ = module;
    lib->plugMain_ = reinterpret_cast<ffgl::PlugMainFn>(plugMain);
    lib->setLogCallback_ = reinterpret_cast<ffgl::SetLogCallbackFn>(setLogCallback);
    lib->path_ = path;
    return lib;
}

PluginLibrary::~PluginLibrary() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

}  // namespace host

#endif
