// Driver logs name a place as "<source string>:<line>" or "<source
// string>(<line>)". A text made of pieces marks each with
// "#line <first> <n> // <name>", the pieces' line ranges apart; the log then
// says "<name> line <k>", k counted from the piece's own first line, so an
// author finds the line in their piece. Some drivers (Mesa) print 0 for every
// source string, so the piece is found by its line range.
#pragma once

#include <string>

namespace ffglex {

// Rewrites the place at the start of each log line (after an optional
// "ERROR: " or "WARNING: ") that falls in a named piece of `source`.
std::string NameSourceStrings(const std::string& log, const std::string& source);

}  // namespace ffglex
