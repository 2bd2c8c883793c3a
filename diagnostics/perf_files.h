// The file-system side of the performance log: marker look-ups, appending a
// line, the wall-clock stamp. Paths are UTF-8 everywhere.
#pragma once

#include <string>

namespace diag {

#if defined(_WIN32)
// UTF-16 for the wide Windows file functions; text that is not valid UTF-8
// goes through the ANSI code page instead.
std::wstring Utf8ToWide(const std::string& text);
#endif

// A path in the form the operating system's file functions take, converted
// once so that repeated look-ups allocate nothing.
#if defined(_WIN32)
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif
NativePath ToNativePath(const std::string& path);

// Whether a file or folder of that name exists.
bool NativePathExists(const NativePath& path);
inline bool PathExists(const std::string& path) { return NativePathExists(ToNativePath(path)); }

// Appends text to the file in binary mode (no newline translation); opened
// and closed for each call. False when the file cannot be opened: folders
// are never created.
bool AppendToFile(const std::string& path, const char* text);

// Local wall-clock time as "YYYY-MM-DD HH:MM:SS"; empty when unavailable.
struct DateTimeText {
    char text[32];
};
DateTimeText LocalDateTime();

}  // namespace diag
