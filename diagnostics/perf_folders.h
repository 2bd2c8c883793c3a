// Where the performance log may live: the candidate folders, in the order the
// settings look tries them. Folders are only named here, never created.
#pragma once

#include <string>
#include <vector>

namespace diag {

// Windows: the shell's documents folder, then OneDrive, USERPROFILE and
// PUBLIC (each only when defined), each followed by its "ZylFX" folder. Null
// means the variable is not defined. No de-duplication: the shell folder and
// the USERPROFILE one are often the same.
std::vector<std::string> WindowsPerfFolders(const std::string& shellDocuments, const char* oneDrive,
                                            const char* userProfile, const char* publicFolder);

// Linux: the one documents folder followed by "ZylFX/"; none without it.
std::vector<std::string> LinuxPerfFolders(const std::string& documents);

// The documents folder by the XDG conventions: XDG_DOCUMENTS_DIR from the
// environment, else its line in user-dirs.dirs (text given), else
// $HOME/Documents; empty when none of them names a folder. Null means unset.
std::string XdgDocumentsFolder(const char* documentsVariable, const char* home, const std::string& userDirsText);

// The candidate list of this process: built on first use, and again only
// while it is still empty. The documents folder is looked up once.
const std::vector<std::string>& PerfFolders();

}  // namespace diag
