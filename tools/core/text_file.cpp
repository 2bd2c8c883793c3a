#include "tools/core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {

bool ReadTextFile(const std::string& path, const std::string& what, std::string* text, std::string* error) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read the " + what + " '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    if (!ok) {
        *error = "cannot read the " + what + " '" + path + "': " + std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        *error = "the " + what + " '" + path + "' is a folder; name a " + what + " file";
        ok = false;
    } else if (!S_ISREG(info.st_mode)) {
        *error = "the " + what + " '" + path + "' is not a regular file (a pipe or a device?); name a " + what + " file";
        ok = false;
    } else if (size_t(info.st_size) > kMaxTextFileBytes) {
        *error = "the " + what + " '" + path + "' is " + std::to_string(info.st_size) + " bytes, more than the " +
                 std::to_string(kMaxTextFileBytes) + " a " + what + " may have";
        ok = false;
    }
    text->clear();
    // Read to the limit and one byte past it: a file that grew since is refused too.
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read the " + what + " '" + path + "': " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text->size() + size_t(n) > kMaxTextFileBytes) {
            *error = "the " + what + " '" + path + "' is more than the " + std::to_string(kMaxTextFileBytes) +
                     " bytes a " + what + " may have";
            ok = false;
        } else {
            text->append(buffer, size_t(n));
        }
    }
    close(fd);
    // A byte-order mark (Windows editors write one) is no part of the text.
    if (ok && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
    return ok;
}

}  // namespace tools
