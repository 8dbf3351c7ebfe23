// Text as a JSON string: the one escaping of every JSON the front end writes
// (the --emit=json document, the page's data, the JSON lines of messages).
#ifndef SYSY_JSON_TEXT_H
#define SYSY_JSON_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace json_text {

// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when
// the byte there begins none (a stray continuation byte, an overlong form,
// a surrogate, a code point past U+10FFFF, a sequence cut short).
inline size_t utf8_sequence(const unsigned char* at, const unsigned char* end) {
    unsigned char c = at[0];
    if (c < 0x80) return 1;
    auto tail = [&](size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at + i < end && at[i] >= low && at[i] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return tail(1, low, high) && tail(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return tail(1, low, high) && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

// The most bytes escape() writes for `n` bytes of text.
constexpr size_t escaped_size(size_t n) { return 6 * n + 8; }

// Writes the bytes from `at` up to `stop` escaped at `out`, which has room
// for escaped_size(stop - at); a UTF-8 sequence begun before `stop` may be
// taken whole up to `end`. Returns the end of what it wrote and moves `at`
// past what it took. Well-formed UTF-8 goes as it is; a byte that is not
// part of any (as a string literal or a file name may hold) is written as
// the character of the same number, \u0080 to \u00FF, its Latin-1 reading,
// so that the JSON stays valid UTF-8. With `for_html`, every '<' is written
// \u003c, so that the text can stand inside a <script> element.
char* escape(char* out, const unsigned char*& at, const unsigned char* stop, const unsigned char* end,
             bool for_html = false);

// Appends `text` as a JSON string, quotes included.
void append_string(std::string& out, std::string_view text, bool for_html = false);

}  // namespace json_text

#endif
