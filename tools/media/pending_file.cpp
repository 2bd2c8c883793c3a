/*
 * Output goes into a hidden temporary beside its final name. Reserve makes the parent folders and
 * an empty temporary, Write replaces its content, and Commit or CommitIfFree gives it the final
 * name. A non-empty temporary_ marks a reservation still pending, and madeFolders_ lists the
 * folders to take back. A successful commit clears both, so the destructor's Discard then finds
 * nothing to remove; a failed one keeps them, so the caller can try again or discard. Write and
 * the commits need a successful Reserve first.
 */
#include "tools/media/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {
namespace {

// Hidden temporaries of `stem` ("NAME.partial-") in `folder` left by runs that
// were killed outright (kill -9, a crash, power lost): their process is gone.
// A live run's, this machine's or not, is left alone.
void RemoveStalePartials(const std::string& folder, const std::string& stem) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // One to ten characters must follow the stem. The bare stem is skipped here because
        // std::stol throws on an empty string.
        if (name.compare(0, stem.size(), stem) != 0 || name.size() == stem.size() || name.size() > stem.size() + 10)
            continue;
        const std::string digits = name.substr(stem.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::stol(digits);
        // Signal 0 delivers nothing and merely probes the process. ESRCH means it does not exist;
        // EPERM would mean it runs under another user, so that file stays. Paths are collected
        // first, so the folder is not changed while it is being read.
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) stale.push_back(folder + name);
    }
    closedir(dir);
    for (const std::string& path : stale) unlink(path.c_str());
}

}  // namespace

// The members start out empty, so the Discard inside the assignment has nothing to remove.
PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        Discard();
        final_ = std::move(other.final_);
        temporary_ = std::move(other.temporary_);
        madeFolders_ = std::move(other.madeFolders_);
        // A moved-from string may still hold text. Without these clears, the destructor of `other`
        // could unlink the file that now belongs here.
        other.final_.clear();
        other.temporary_.clear();
        other.madeFolders_.clear();
    }
    return *this;
}

bool MakeParentFolders(const std::string& path, std::vector<std::string>* made, std::string* error) {
    const size_t slash = path.find_last_of('/');
    // Without a slash the file goes to the current folder, and with one just at the start to the
    // root: neither has to be made.
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    // Starting at 1 skips the slash of an absolute path, which would give an empty part. For
    // "/a/b/c.png" the folder is "/a/b", and the parts tried are "/a" and then "/a/b".
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        // A folder that was there already gives EEXIST and is not recorded, so RemoveMadeFolders
        // leaves it alone. After a failure `made` still lists what was created, for the caller to
        // remove.
        if (mkdir(part.c_str(), 0777) == 0) {
            made->push_back(part);
        } else if (errno != EEXIST) {
            *error = "cannot make folder '" + part + "': " + std::strerror(errno);
            return false;
        }
    }
    // mkdir also reports EEXIST when a plain file has the name, so the end result is checked here.
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = "'" + folder + "' is not a folder";
        return false;
    }
    return true;
}

bool PendingFile::Reserve(const std::string& finalPath, std::string* error) {
    Discard();
    if (!MakeParentFolders(finalPath, &madeFolders_, error)) {
        RemoveMadeFolders(&madeFolders_);
        return false;
    }
    struct stat info;
    // rename cannot put a file in a folder's place; testing here reports that before the output is
    // produced instead of at Commit.
    if (stat(finalPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = "cannot write '" + finalPath + "': it is a folder";
        RemoveMadeFolders(&madeFolders_);
        return false;
    }
    const size_t slash = finalPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    // Hidden and marked, so a leftover from a killed run is easy to recognise.
    // A name near the file system's limit is cut short in the temporary one
    // (the final name is used as given).
    const std::string mark = ".partial-" + std::to_string(getpid());
    // pathconf gives -1 for no limit as well as for an error; 255 is used then. The extra 1 is the
    // leading dot: with a limit of 255 and the mark ".partial-4711" (13 characters), 241
    // characters of the name remain.
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const size_t room = size_t(longest > 0 ? longest : 255) - 1 - mark.size();
    const std::string temporary = folder + "." + name.substr(0, room) + mark;
    RemoveStalePartials(folder, "." + name.substr(0, room) + ".partial-");
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = "cannot write '" + finalPath + "': " + std::strerror(errno);
        RemoveMadeFolders(&madeFolders_);
        return false;
    }
    // Just the path is kept between calls; Write opens the file again.
    close(fd);
    final_ = finalPath;
    temporary_ = temporary;
    return true;
}

bool PendingFile::Write(const void* data, size_t size, std::string* error) {
    int failure = 0;
    // Without O_CREAT a temporary that has vanished is an error, not silently made anew. O_TRUNC
    // lets a second Write replace the first.
    const int fd = open(temporary_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) failure = errno;
    for (const char* p = static_cast<const char*>(data); !failure && size > 0;) {
        // write may take fewer bytes than asked for, so the loop moves on by `n` until `size`
        // reaches 0.
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so a full disk is reported in its place; it also keeps
            // the loop from spinning.
            failure = n < 0 ? errno : ENOSPC;
        } else {
            p += n;
            size -= size_t(n);
        }
    }
    // close reports what a network or delayed-allocation file system kept back.
    if (fd >= 0 && close(fd) != 0 && !failure) failure = errno;
    if (failure) *error = "cannot write '" + final_ + "': " + std::strerror(failure);
    return failure == 0;
}

bool PendingFile::Commit(std::string* error) {
    // rename replaces an existing file of that name in one step; CommitIfFree is the variant that
    // refuses to.
    if (rename(temporary_.c_str(), final_.c_str()) != 0) {
        *error = "cannot rename '" + temporary_ + "' to '" + final_ + "': " + std::strerror(errno);
        return false;
    }
    temporary_.clear();
    madeFolders_.clear();  // they hold the output now
    return true;
}

bool PendingFile::CommitIfFree(const std::string& finalPath, bool* taken, std::string* error) {
    *taken = false;
    // A hard link is made only under a free name, atomically; the temporary
    // name then goes.
    if (link(temporary_.c_str(), finalPath.c_str()) != 0) {
        *taken = errno == EEXIST;
        *error = "cannot write '" + finalPath + "': " + std::strerror(errno);
        return false;
    }
    // Both names lead to the same file by now, so removing the temporary one leaves the content
    // under `finalPath`.
    unlink(temporary_.c_str());
    final_ = finalPath;
    temporary_.clear();
    madeFolders_.clear();
    return true;
}

void RemoveMadeFolders(std::vector<std::string>* made) {
    // Outermost folders come first in the list, so it is walked backwards: a parent can go once
    // its child has. rmdir refuses a folder with anything in it, so one that has come into other
    // use survives.
    for (auto it = made->rbegin(); it != made->rend(); ++it) rmdir(it->c_str());
    made->clear();
}

void PendingFile::Discard() {
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    RemoveMadeFolders(&madeFolders_);
}

}  // namespace tools
