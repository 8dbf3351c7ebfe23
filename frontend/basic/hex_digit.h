// The value of a hexadecimal digit, as escapes (string literals, JSON's
// \uXXXX, a URI's %XX) spell it.
#ifndef SYSY_HEX_DIGIT_H
#define SYSY_HEX_DIGIT_H

namespace sysy {

// 0 to 15, or -1 when `c` is not a hexadecimal digit.
inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace sysy

#endif
