// A large file parsed in pieces, each on a thread of its own with its own
// scanner and parser, the trees joined into one CompUnit: the same tree,
// ranges, messages and bytes as one parse of the whole file.
#ifndef SYSY_PARALLEL_PARSE_H
#define SYSY_PARALLEL_PARSE_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class driver;

namespace parallel_parse {

// A run of whole lines that begins with a top-level item and ends right
// before the next piece's first item (the last piece: at the end).
struct Piece {
    uint32_t begin;
    uint32_t end;
    int first_line;  // the line `begin` starts, from 1
};

// Cuts `text` into about `count` pieces of about equal size, each beginning
// at the start of a line whose first token begins a top-level item
// (const, int, float, void) right after a ';' or '}' outside every brace,
// parenthesis and bracket, comment and string literal. Empty, or one piece,
// when the text offers no such line or the scan is unsure of what the
// scanner will make of it: a string literal that meets a line end or the
// end, a comment left open.
std::vector<Piece> find_pieces(std::string_view text, size_t count);

// Parses the file `whole` holds (its source set, nothing scanned yet) in
// pieces, when it is large enough for that to pay or SYSY_JOBS forces it:
// sets its root, diagnostics and scanned count and writes its established
// messages as one parse would. False, with nothing written and nothing set,
// when it did not: the text is not worth it, cannot be cut, or a piece
// failed (a syntax error, an exception); the caller then parses the whole
// file, which reports every message exactly as before.
bool parse(driver& whole);

// Below this many bytes a file is parsed whole, unless SYSY_JOBS is set.
constexpr size_t worth_it = size_t(128) << 10;

}  // namespace parallel_parse

#endif
