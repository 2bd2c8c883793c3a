/*
 * Works out the candidate folders for the performance log, each ending in a separator so that a
 * file name can be appended directly. On Windows the shell's documents folder comes first,
 * followed by folders built from environment variables; elsewhere a single folder comes from the
 * XDG settings or the home directory. The list builders and the XDG resolver take their inputs as
 * arguments, and only the wrappers around them read the environment, the disk or the shell.
 * Results are kept in function-local statics, and no folder is created or checked for existence
 * here.
 */
#include "diagnostics/perf_folders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace diag {
namespace {

// Expands the two forms user-dirs.dirs allows: "$HOME/..." and an absolute path.
std::string ExpandHome(const std::string& value, const char* home) {
    const std::string prefix = "$HOME";
    // With home "/home/a", "$HOME/Docs" loses its first five characters and becomes
    // "/home/a/Docs". Without a home the value cannot be resolved and counts as absent.
    if (value.compare(0, prefix.size(), prefix) == 0) {
        if (!home || !*home) return std::string();
        return home + value.substr(prefix.size());
    }
    if (!value.empty() && value[0] == '/') return value;
    return std::string();
}

// The XDG_DOCUMENTS_DIR="..." line of user-dirs.dirs, expanded; empty when absent.
std::string UserDirsDocuments(const std::string& text, const char* home) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::istringstream lines(text);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // Skips blank lines, and also comments, since a leading '#' cannot match the key.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        // Trailing blanks must go before the quote test, which looks at the last character. The
        // '\r' appears when the file has CRLF endings, because it is read in binary mode.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        found = ExpandHome(value, home);  // the shell that sources the file keeps the last assignment
    }
    return found;
}

#if defined(_WIN32)
using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

std::string WideToUtf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // A length of -1 makes the count include the terminator, so 1 means empty text and 0 a
    // failure. Seven ASCII characters give 8, and the final resize drops the extra byte.
    if (size <= 1) return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(size - 1));
    return utf8;
}

// Shell32 is loaded by hand so that the plug-in does not import it.
std::string ShellDocumentsFolder() {
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (!shell) return std::string();
    const auto getFolderPath =
        reinterpret_cast<GetFolderPathW>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    if (!getFolderPath) return std::string();
    wchar_t path[260] = {};
    const int kPersonal = 5;       // CSIDL_PERSONAL
    const DWORD kCurrent = 0;      // SHGFP_TYPE_CURRENT
    if (FAILED(getFolderPath(nullptr, kPersonal, nullptr, kCurrent, path))) return std::string();
    return WideToUtf8(path);
}
#else
std::string ReadTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing file reads as empty text, which the parser treats as having no entry.
    if (!file) return std::string();
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string LinuxDocumentsFolder() {
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string userDirs;
    if (configHome && *configHome)
        userDirs = ReadTextFile(std::string(configHome) + "/user-dirs.dirs");
    else if (home && *home)
        userDirs = ReadTextFile(std::string(home) + "/.config/user-dirs.dirs");
    return XdgDocumentsFolder(std::getenv("XDG_DOCUMENTS_DIR"), home, userDirs);
}
#endif

const std::string& DocumentsFolder() {
#if defined(_WIN32)
    // Resolved on the first call only; an empty result is kept as well.
    static const std::string folder = ShellDocumentsFolder();
#else
    static const std::string folder = LinuxDocumentsFolder();
#endif
    return folder;
}

}  // namespace

std::vector<std::string> WindowsPerfFolders(const std::string& shellDocuments, const char* oneDrive,
                                            const char* userProfile, const char* publicFolder) {
    std::vector<std::string> folders;
    if (!shellDocuments.empty()) folders.push_back(shellDocuments + "\\ZylFX\\");
    // An unset variable arrives as null and is skipped. Duplicates are not removed, so the
    // profile's folder can repeat the shell's.
    for (const char* root : {oneDrive, userProfile, publicFolder})
        if (root) folders.push_back(std::string(root) + "\\Documents\\ZylFX\\");
    return folders;
}

std::vector<std::string> LinuxPerfFolders(const std::string& documents) {
    if (documents.empty()) return {};
    return {documents + (documents.back() == '/' ? "ZylFX/" : "/ZylFX/")};
}

// The variable wins over the file, and the file over "Documents" in the home directory. A relative
// path in the variable expands to empty and so falls through to the file.
std::string XdgDocumentsFolder(const char* documentsVariable, const char* home, const std::string& userDirsText) {
    if (documentsVariable && *documentsVariable) {
        const std::string expanded = ExpandHome(documentsVariable, home);
        if (!expanded.empty()) return expanded;
    }
    const std::string fromFile = UserDirsDocuments(userDirsText, home);
    if (!fromFile.empty()) return fromFile;
    if (home && *home) return std::string(home) + "/Documents";
    return std::string();
}

const std::vector<std::string>& PerfFolders() {
    static std::vector<std::string> folders;
    // Once filled, the list stays fixed for the process; an empty one is built again on the next
    // call, from the same cached documents folder.
    if (folders.empty()) {
#if defined(_WIN32)
        folders = WindowsPerfFolders(DocumentsFolder(), std::getenv("OneDrive"), std::getenv("USERPROFILE"),
                                     std::getenv("PUBLIC"));
#else
        folders = LinuxPerfFolders(DocumentsFolder());
#endif
    }
    return folders;
}

}  // namespace diag
