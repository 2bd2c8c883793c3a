/*
 * Wraps the operating system's file and clock calls, with one implementation for Windows and one
 * for other systems. On Windows, UTF-8 paths are converted to UTF-16 before they reach a wide
 * call; elsewhere the bytes go to the C library unchanged. No state is kept between calls, so an
 * append leaves no file open.
 */
#include "diagnostics/perf_files.h"

#include <cstdio>
#include <ctime>

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace diag {

#if defined(_WIN32)
std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    UINT codePage = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    // Measures with a null buffer first. The strict flag makes malformed UTF-8 return 0 instead of
    // replacement characters, and that 0 is what starts the ANSI attempt.
    int size = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (size <= 0) {
        codePage = CP_ACP;
        flags = 0;
        size = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
        if (size <= 0) return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    // Repeats the code page and flags that gave the size; another pair could need a different
    // length.
    MultiByteToWideChar(codePage, flags, text.data(), length, &wide[0], size);
    return wide;
}

NativePath ToNativePath(const std::string& path) { return Utf8ToWide(path); }

bool NativePathExists(const NativePath& path) {
    struct _stat64 info;
    return _wstat64(path.c_str(), &info) == 0;
}

bool AppendToFile(const std::string& path, const char* text) {
    FILE* file = _wfopen(Utf8ToWide(path).c_str(), L"ab");
    if (!file) return false;
    std::fputs(text, file);
    std::fclose(file);
    return true;
}

DateTimeText LocalDateTime() {
    // Zeroed first, so a failed conversion to local time leaves an empty string.
    DateTimeText stamp{};
    const __time64_t now = _time64(nullptr);
    const struct tm* local = _localtime64(&now);
    if (local) std::strftime(stamp.text, sizeof stamp.text, "%Y-%m-%d %H:%M:%S", local);
    return stamp;
}
#else
NativePath ToNativePath(const std::string& path) { return path; }

bool NativePathExists(const NativePath& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool AppendToFile(const std::string& path, const char* text) {
    FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return false;
    std::fputs(text, file);
    std::fclose(file);
    return true;
}

DateTimeText LocalDateTime() {
    DateTimeText stamp{};
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local struct, not the C library's shared one.
    struct tm local;
    if (localtime_r(&now, &local)) std::strftime(stamp.text, sizeof stamp.text, "%Y-%m-%d %H:%M:%S", &local);
    return stamp;
}
#endif

}  // namespace diag
