/*
 * Rewrites shader compile logs so that a place in a joined source reads as a piece's name and a
 * line within that piece. The source is first cut into pieces at its directives; then each log
 * line is parsed for a number, a separator and a second number, and the second number is looked up
 * in the pieces' line ranges. A log line that does not parse, or that falls in no named piece, is
 * copied unchanged. The small readers share one convention: they take a position by pointer and
 * move it past what they consume.
 */
#include "platform/shader_log.h"

#include <cctype>
#include <vector>

namespace ffglex {
namespace {

// The cast is needed because isdigit is undefined for negative values, which non-ASCII bytes
// become where char is signed.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Digits at text[*i], advancing past them; -1 when there are none.
long ReadNumber(const std::string& text, size_t* i) {
    // Kept so that the digits read can be counted and "no digits" can be told apart from the
    // number 0.
    const size_t start = *i;
    // At most nine digits are taken, so the value fits even a 32-bit long. Of "1234567890:" it
    // reads 123456789 and stops at the 0, and the caller then finds no separator and leaves the
    // line alone.
    long value = 0;
    while (*i < text.size() && IsDigit(text[*i]) && *i - start < 9) value = value * 10 + (text[(*i)++] - '0');
    // A plain "0" gives 0, not -1, so callers test for >= 0.
    return *i > start ? value : -1;
}

// Stops at a newline, so parsing a directive cannot run on into the next line.
void SkipBlanks(const std::string& text, size_t* i) {
    while (*i < text.size() && (text[*i] == ' ' || text[*i] == '\t')) ++*i;
}

// A run of source lines covering the driver's numbers first to first + lines - 1.
struct Piece {
    long first = 0, lines = 0;  // the line number the driver gives its first line; how many lines
    // Empty for a directive that was not understood; PieceAt passes over such a piece.
    std::string name;
};

// The "#line <first> <n> // <name>" lines of the source, each with the lines up to the next directive.
std::vector<Piece> Pieces(const std::string& source) {
    std::vector<Piece> pieces;
    // Matched at the very start of a line; an indented directive counts as an ordinary line.
    static const std::string kDirective = "#line ";
    size_t lineStart = 0;
    while (lineStart < source.size()) {
        size_t lineEnd = source.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = source.size();
        size_t i = lineStart;
        const bool directive = source.compare(i, kDirective.size(), kDirective) == 0;
        // Without this, the lines after a nameless directive would be counted into the earlier
        // named piece and stretch its range over numbers that are not its own.
        if (directive) pieces.emplace_back();  // a directive without a name ends the piece before it
        if (directive) {
            i += kDirective.size();
            SkipBlanks(source, &i);
            const long first = ReadNumber(source, &i);
            SkipBlanks(source, &i);
            // Read just to step over it: lookup goes by line range, so the source string number is
            // not kept.
            ReadNumber(source, &i);
            SkipBlanks(source, &i);
            // i is at most source.size() here, so compare does not throw at the end of the text;
            // it sees an empty string and the piece stays nameless.
            if (first >= 0 && source.compare(i, 2, "//") == 0) {
                i += 2;
                SkipBlanks(source, &i);
                pieces.back().first = first;
                pieces.back().name = source.substr(i, lineEnd - i);
            }
        } else if (!pieces.empty()) {
            // The directive itself is not counted, because its number applies to the line after
            // it. Lines before the first directive belong to no piece.
            ++pieces.back().lines;
        }
        // Steps over the newline. After a last line without one this passes the end of the text,
        // which ends the loop.
        lineStart = lineEnd + 1;
    }
    return pieces;
}

// The range is half open: first 1000 with 3 lines matches 1000 to 1002, and 1003 gives null. If
// ranges overlap, the earlier piece wins. The result points into the vector, so it must not
// outlive it.
const Piece* PieceAt(const std::vector<Piece>& pieces, long line) {
    for (const Piece& p : pieces)
        if (!p.name.empty() && line >= p.first && line < p.first + p.lines) return &p;
    return nullptr;
}

}  // namespace

std::string NameSourceStrings(const std::string& log, const std::string& source) {
    const std::vector<Piece> pieces = Pieces(source);
    // A source without directives has no names to offer, so the log is returned as it came.
    if (pieces.empty()) return log;
    std::string out;
    size_t lineStart = 0;
    while (lineStart < log.size()) {
        size_t lineEnd = log.find('\n', lineStart);
        // The newline stays part of the line, so copying the tail keeps it and a last line without
        // one gains none.
        lineEnd = lineEnd == std::string::npos ? log.size() : lineEnd + 1;
        const std::string line = log.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd;

        size_t i = 0;
        for (const std::string prefix : {"ERROR: ", "WARNING: "})
            if (line.compare(0, prefix.size(), prefix) == 0) i = prefix.size();
        // Remembered before i moves on, so that the severity prefix can be copied in front of the
        // piece name.
        const size_t placeAt = i;
        const bool hasSource = ReadNumber(line, &i) >= 0;
        const bool colon = hasSource && i < line.size() && line[i] == ':';
        const bool paren = hasSource && i < line.size() && line[i] == '(';
        // One past the separator. It may lie beyond the line when there is no separator, but then
        // it is not used to read the line.
        size_t j = i + 1;
        const long number = (colon || paren) ? ReadNumber(line, &j) : -1;
        // The parenthesis form needs its closing mark, since that character is dropped below; the
        // colon form has nothing to close.
        const bool closed = !paren || (j < line.size() && line[j] == ')');
        const Piece* piece = number >= 0 && closed ? PieceAt(pieces, number) : nullptr;
        if (!piece) {
            out += line;
            continue;
        }
        // The + 1 makes the piece's first line number 1. The rest of the line follows from j, one
        // further in the parenthesis form to drop the ")".
        out += line.substr(0, placeAt) + piece->name + " line " + std::to_string(number - piece->first + 1) +
               line.substr(paren ? j + 1 : j);
    }
    return out;
}

}  // namespace ffglex
