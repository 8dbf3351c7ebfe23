#include "excerpt.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// One thing shown: a character (or its escape) and the bytes it stands for.
// Its text in place: a message's excerpt is made for every message, and
// runs of a million messages are normal input.
struct Piece {
    Piece(std::string_view shown, size_t width, size_t begin, size_t end)
        : length(static_cast<unsigned char>(shown.size())), width(width), begin(begin), end(end) {
        shown.copy(bytes, sizeof bytes);
    }
    std::string_view text() const { return {bytes, length}; }
    char bytes[12];
    unsigned char length;
    size_t width;
    size_t begin, end;  // bytes of the line
};

// The length of a valid UTF-8 sequence at `i`, or 0.
size_t utf8_length(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (c >= 0xF5 || n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    uint32_t code = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if ((n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    // C1 controls and the byte order mark are not printable either.
    if ((code >= 0x80 && code < 0xA0) || code == 0xFEFF) return 0;
    return n;
}

// The columns a terminal gives a printable code point: two for East Asian
// wide and full-width characters (CJK, kana, hangul, full-width forms, most
// emoji), one for the rest, as clang's caret counts them.
size_t display_width(std::string_view s, size_t i, size_t n) {
    if (n < 3) return 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t code = n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    static const uint32_t wide[][2] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
        {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
        {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    for (const auto& range : wide)
        if (code >= range[0] && code <= range[1]) return 2;
    return 1;
}

std::vector<Piece> pieces_of(std::string_view line) {
    std::vector<Piece> pieces;
    pieces.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        char escaped[16];
        if (c == '\t') {
            pieces.emplace_back("\t", 8, i, i + 1);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            pieces.emplace_back(line.substr(i, 1), 1, i, i + 1);
            ++i;
        } else if (c < 0x80) {
            std::snprintf(escaped, sizeof escaped, "<U+%04X>", c);
            pieces.emplace_back(escaped, 8, i, i + 1);
            ++i;
        } else if (size_t n = utf8_length(line, i)) {
            pieces.emplace_back(line.substr(i, n), display_width(line, i, n), i, i + n);
            i += n;
        } else {
            // A code point that is not shown (U+FEFF, C1) or a byte that is not UTF-8.
            size_t n2 = 0;
            if (c >= 0xC2) {
                // Well-formed but unprintable: U+XXXX.
                size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                bool whole = i + n <= line.size();
                for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
                if (whole) {
                    uint32_t code = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
                    for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
                    std::snprintf(escaped, sizeof escaped, "<U+%04X>", code);
                    n2 = n;
                }
            }
            if (n2 == 0) {
                std::snprintf(escaped, sizeof escaped, "<%02X>", c);
                n2 = 1;
            }
            pieces.emplace_back(escaped, std::string_view(escaped).size(), i, i + n2);
            i += n2;
        }
    }
    return pieces;
}

}  // namespace

Excerpt make_excerpt(std::string_view whole, size_t column, size_t length, std::string_view insert, size_t width) {
    // Only the bytes that can be shown are looked at: a column takes at most
    // four bytes, so twice the width on each side is enough, however long
    // the line (a message per stray byte of a 100 KB line stays cheap).
    size_t lo = column > 2 * width ? column - 2 * width : 0;
    while (lo > 0 && (static_cast<unsigned char>(whole[lo]) & 0xC0) == 0x80) --lo;
    size_t hi = std::min(whole.size(), column + length + 2 * width);
    while (hi < whole.size() && (static_cast<unsigned char>(whole[hi]) & 0xC0) == 0x80) ++hi;
    std::string_view line = whole.substr(lo, hi - lo);
    column -= lo;
    std::vector<Piece> pieces = pieces_of(line);
    // Where the caret stands, in pieces and in columns.
    size_t total = 0, caret_column = 0;
    bool caret_found = false;
    for (const Piece& p : pieces) {
        if (!caret_found && p.end > column) {
            caret_column = total;
            caret_found = true;
        }
        total += p.width;
    }
    if (!caret_found) caret_column = total;
    // The window of columns shown.
    size_t left = 0, right = total;
    if (total > width) {
        left = caret_column > width / 2 ? caret_column - width / 2 : 0;
        right = std::min(total, left + width);
        if (right - left < width) left = right > width ? right - width : 0;
    }
    Excerpt e;
    const bool cut_left = left > 0 || lo > 0, cut_right = right < total || hi < whole.size();
    if (cut_left) {
        e.line += "...";
        e.caret += "   ";
        e.fixit += "   ";
    }
    size_t at = 0;
    bool caret_drawn = false;
    const size_t range_end = column + std::max<size_t>(length, 1);
    for (const Piece& p : pieces) {
        size_t from = at;
        at += p.width;
        if (from < left || at > right) continue;
        e.line += p.text();
        bool under = p.begin < range_end && p.end > column;
        const bool tab = p.text() == "\t";
        auto blank = [&](std::string& to) {
            if (tab) to += '\t';
            else to.append(p.width, ' ');
        };
        if (under && !caret_drawn) {
            e.caret += '^';
            e.caret.append(p.width - 1, '~');
            caret_drawn = true;
        } else if (under) {
            e.caret.append(p.width, '~');
        } else if (!caret_drawn) {
            blank(e.caret);
        }
        if (p.begin < column) blank(e.fixit);
    }
    if (cut_right) e.line += "...";
    if (!caret_drawn) e.caret += '^';  // past the end of the line
    if (!insert.empty()) e.fixit += std::string(insert);
    else e.fixit.clear();
    return e;
}
