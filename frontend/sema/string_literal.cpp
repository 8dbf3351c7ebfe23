/*
 * Turns the source spelling of a string literal into its bytes in one pass from left to right.
 * Plain characters are copied; a backslash hands over to the switch, and each case leaves i on the
 * last character it used, so that the loop's own ++i moves on to the next one.
 */
#include "string_literal.h"

#include "hex_digit.h"

namespace sysy {

std::string decode_string_literal(std::string_view literal) {
    if (literal.size() >= 2 && literal.front() == '"' && literal.back() == '"')
        literal = literal.substr(1, literal.size() - 2);
    std::string bytes;
    bytes.reserve(literal.size());
    for (size_t i = 0; i < literal.size(); ++i) {
        char c = literal[i];
        // A backslash that ends the text has nothing to escape and is copied, which also keeps the
        // ++i below within the text.
        if (c != '\\' || i + 1 == literal.size()) {
            bytes += c;
            continue;
        }
        char e = literal[++i];
        switch (e) {
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        case 'r': bytes += '\r'; break;
        case 'a': bytes += '\a'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 'v': bytes += '\v'; break;
        case 'x': {
            unsigned value = 0;
            size_t j = i + 1;
            for (; j < literal.size() && hex_digit(literal[j]) >= 0; ++j) value = value * 16 + hex_digit(literal[j]);
            if (j == i + 1) {
                bytes += 'x';  // "\x" without digits: clang rejects it; keep the letter
            } else {
                // Only the low eight bits count: \x141 gives 0x141 and so the byte 0x41, 'A'.
                bytes += char(value & 0xFF);
                i = j - 1;
            }
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                unsigned value = 0;
                size_t j = i;
                // \1012 stops after 101 (octal for 65) and gives 'A', then a plain '2'.
                for (; j < literal.size() && j < i + 3 && literal[j] >= '0' && literal[j] <= '7'; ++j)
                    value = value * 8 + (literal[j] - '0');
                bytes += char(value & 0xFF);
                i = j - 1;
            } else {
                bytes += e;  // \\ \' \" \? and the unknown ones
            }
        }
    }
    return bytes;
}

}  // namespace sysy
