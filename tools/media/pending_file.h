// An output file written under a temporary name beside its final one (same
// folder, so the rename is atomic) and renamed into place only when complete.
// Until then a failed or interrupted run removes it: nobody ever sees a
// half-written output.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() { Discard(); }
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the missing folders and the empty temporary file (so a folder
    // that cannot be written fails now, before any rendering).
    bool Reserve(const std::string& finalPath, std::string* error);
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& finalPath() const { return final_; }

    // The temporary file's whole content, every byte checked down to close;
    // the error names the final name.
    bool Write(const void* data, size_t size, std::string* error);
    bool Commit(std::string* error);  // renames the temporary file into place
    // Into place under `finalPath` only while no file has that name (another
    // program may be writing beside this one): false with *taken set when one
    // has, the temporary file kept for another name.
    bool CommitIfFree(const std::string& finalPath, bool* taken, std::string* error);
    void Discard();                   // removes the temporary file, and the folders Reserve made

private:
    std::string final_;
    std::string temporary_;
    std::vector<std::string> madeFolders_;
};

// mkdir -p for the folder part of `path`; the folders it made, outermost
// first, are added to `made`.
bool MakeParentFolders(const std::string& path, std::vector<std::string>* made, std::string* error);
// Removes the folders in `made` that are empty, innermost first, and forgets them.
void RemoveMadeFolders(std::vector<std::string>* made);

}  // namespace tools
