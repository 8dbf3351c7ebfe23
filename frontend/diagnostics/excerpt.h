// The source line under a message in the human form, as clang shows it: cut
// to about a terminal's width around the caret ("..." where cut), bytes that
// are not printable shown escaped (<U+001B>, and <FF> for a byte that is not
// UTF-8), never written raw to the terminal; the caret line under it, and
// the text a fix-it inserts under that.
#ifndef SYSY_EXCERPT_H
#define SYSY_EXCERPT_H

#include <cstddef>
#include <string>
#include <string_view>

struct Excerpt {
    std::string line;   // the source line as shown
    std::string caret;  // '^' under the first byte, '~' under the rest
    std::string fixit;  // the inserted text under its place, or empty
};

// `column` and `length` are the bytes of the range on `line` (from 0); a
// fix-it inserting `insert` stands at `column`. Lines longer than `width`
// columns are cut.
Excerpt make_excerpt(std::string_view line, size_t column, size_t length, std::string_view insert = {},
                     size_t width = 80);

#endif
