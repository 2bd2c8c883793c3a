// Lists the functions and data a plug-in library exports, read from the file
// itself (not through the loader), so a test can pin the exact export list.
#pragma once

#include <string>
#include <vector>

namespace host {

// Names of the symbols the library defines in its dynamic symbol table, sorted.
// Returns false with a reason in `error` when the file cannot be read or parsed.
bool ListExportedSymbols(const std::string& path, std::vector<std::string>* names, std::string* error);

}  // namespace host
