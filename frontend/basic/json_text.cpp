/*
 * Turns raw bytes into JSON string text in one pass over a buffer sized beforehand. append_string
 * grows the string to the worst case, escape fills it through a bare pointer, passing bytes that
 * cannot stand as they are to escaped, and the string is then cut back. No write checks for room,
 * so that first sizing must cover the worst case.
 */
#include "json_text.h"

#include <cstring>

namespace json_text {

namespace {

char* escaped(char* out, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    const char* short_form = nullptr;
    switch (c) {
    case '"': short_form = "\\\""; break;
    case '\\': short_form = "\\\\"; break;
    case '\n': short_form = "\\n"; break;
    case '\t': short_form = "\\t"; break;
    case '\r': short_form = "\\r"; break;
    case '\b': short_form = "\\b"; break;
    case '\f': short_form = "\\f"; break;
    default: break;
    }
    if (short_form) {
        out[0] = short_form[0];
        out[1] = short_form[1];
        return out + 2;
    }
    std::memcpy(out, "\\u00", 4);
    out[4] = hex[c >> 4];
    out[5] = hex[c & 15];
    return out + 6;
}

}  // namespace

char* escape(char* o, const unsigned char*& at, const unsigned char* stop, const unsigned char* end, bool for_html) {
    while (at < stop) {
        unsigned char c = *at;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && !(for_html && c == '<')) {
            *o++ = static_cast<char>(c);
            ++at;
        } else if (c >= 0x80) {
            // The bound is end, not stop, so a character that straddles stop stays whole and at
            // may finish up to three bytes past stop.
            if (size_t n = utf8_sequence(at, end)) {
                std::memcpy(o, at, n);
                o += n;
                at += n;
            } else {
                o = escaped(o, c);
                ++at;
            }
        } else {
            o = escaped(o, c);
            ++at;
        }
    }
    return o;
}

void append_string(std::string& out, std::string_view text, bool for_html) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    size_t start = out.size();
    // Three bytes of text reserve 6 * 3 + 8 = 26, plus 2 for the quotes.
    out.resize(start + escaped_size(text.size()) + 2);
    char* o = &out[start];
    *o++ = '"';
    o = escape(o, at, end, end, for_html);
    *o++ = '"';
    out.resize(static_cast<size_t>(o - out.data()));
}

}  // namespace json_text
