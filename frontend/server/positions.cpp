/*
 * Converts between byte offsets and the line and character positions of the protocol, whose
 * characters are counted in UTF-8, UTF-16 or UTF-32 units. LineIndex records where lines start and
 * which are pure ASCII; there, and in UTF-8, a conversion is plain arithmetic. On other lines it
 * finds the nearest checkpoint before the target by binary search and walks characters from there.
 * PositionCursor instead keeps its place between calls, which suits offsets in increasing order.
 * Both walks rest on character_bytes() and code_units(), so they count malformed bytes alike.
 */
#include "positions.h"

#include <algorithm>

namespace sysy::server {

const char* encoding_name(Encoding encoding) {
    switch (encoding) {
    case Encoding::utf8: return "utf-8";
    case Encoding::utf32: return "utf-32";
    case Encoding::utf16: break;
    }
    // UTF-16 is the protocol's default encoding.
    return "utf-16";
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    bool ascii = true;
    for (uint32_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            // A CR LF pair ends one line, not two: "a\r\nb" has its starts at 0 and 3.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            starts_.push_back(i + 1);
            ascii_.push_back(ascii);
            ascii = true;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
        }
    }
    ascii_.push_back(ascii);
    // A second pass, because line_end() needs the start of the following line. Going line by line
    // keeps the checkpoints sorted by offset, which the binary searches rely on.
    for (uint32_t line = 0; line < starts_.size(); ++line)
        if (!ascii_[line]) add_checkpoints(line);
}

// Counts start from zero on each line. The first checkpoint is the line's start; later ones are at
// least `step` bytes apart and stand on character boundaries.
void LineIndex::add_checkpoints(uint32_t line) {
    uint32_t at = starts_[line], end = line_end(line);
    Checkpoint count{at, 0, 0};
    checkpoints_.push_back(count);
    uint32_t next = at + step;
    while (at < end) {
        uint32_t bytes = character_bytes(text_, at);
        count.utf16 += code_units(bytes, Encoding::utf16);
        count.utf32 += 1;
        at += bytes;
        if (at >= next && at < end) {
            count.offset = at;
            checkpoints_.push_back(count);
            next = at + step;
        }
    }
}

// The end without its line break, so an empty line ends where it starts.
uint32_t LineIndex::line_end(uint32_t line) const {
    uint32_t end = line + 1 < starts_.size() ? starts_[line + 1] : static_cast<uint32_t>(text_.size());
    uint32_t start = starts_[line];
    if (end > start && text_[end - 1] == '\n') --end;
    if (end > start && text_[end - 1] == '\r') --end;
    return end;
}

uint32_t LineIndex::line_of(uint32_t offset) const {
    auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<uint32_t>(after - starts_.begin()) - 1;
}

// The length of the well-formed UTF-8 character at `at`, or 1 for a malformed or cut-off one, so a
// walk moves on whatever the bytes are. `at` must be inside the text.
uint32_t character_bytes(std::string_view text, uint32_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    uint32_t length = byte < 0x80 ? 1 : byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                                    : byte >= 0xF0 && byte <= 0xF4 ? 4 : 1;
    if (at + length > text.size()) return 1;
    for (uint32_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    auto second = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
    if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0) || (byte == 0xF0 && second < 0x90) ||
        (byte == 0xF4 && second >= 0x90))
        return 1;
    return length;
}

uint32_t code_units(uint32_t bytes, Encoding encoding) {
    switch (encoding) {
    case Encoding::utf8: return bytes;
    // Characters of four bytes lie past U+FFFF and take a surrogate pair.
    case Encoding::utf16: return bytes == 4 ? 2 : 1;
    case Encoding::utf32: break;
    }
    return 1;
}

uint32_t LineIndex::offset(Position position, Encoding encoding) const {
    if (position.line >= starts_.size()) return static_cast<uint32_t>(text_.size());
    uint32_t start = starts_[position.line];
    uint32_t end = line_end(position.line);
    // Added in 64 bits: a character of UINT32_MAX, which count_member() can give, would wrap round
    // in 32 and land before the line's start instead of being held to its end.
    if (encoding == Encoding::utf8 || ascii_[position.line])
        return static_cast<uint32_t>(std::min<uint64_t>(end, uint64_t(start) + position.character));
    // The line's checkpoints; the last one whose count is not past the position.
    auto first = std::lower_bound(checkpoints_.begin(), checkpoints_.end(), start,
                                  [](const Checkpoint& c, uint32_t at) { return c.offset < at; });
    auto last = std::lower_bound(first, checkpoints_.end(), end + 1,
                                 [](const Checkpoint& c, uint32_t at) { return c.offset < at; });
    // The line's first checkpoint counts 0 units, so it is never past the position and stepping
    // back by one stays on this line.
    auto from = std::upper_bound(first, last, position.character, [&](uint32_t units, const Checkpoint& c) {
                    return units < units_of(c, encoding);
                }) - 1;
    uint32_t at = from->offset;
    uint32_t units = units_of(*from, encoding);
    while (at < end) {
        uint32_t bytes = character_bytes(text_, at);
        uint32_t more = code_units(bytes, encoding);
        // A position inside a character goes back to its start: in UTF-16, character 1 of a line
        // that begins with a four-byte character gives the line's start, as 0 + 2 > 1.
        if (units + more > position.character) break;
        units += more;
        at += bytes;
    }
    return at;
}

Position LineIndex::position(uint32_t offset, Encoding encoding) const {
    offset = std::min<uint32_t>(offset, static_cast<uint32_t>(text_.size()));
    uint32_t line = line_of(offset);
    uint32_t start = starts_[line];
    // An offset within the line break is taken as the end of the line's text.
    uint32_t end = std::min(offset, line_end(line));
    if (encoding == Encoding::utf8 || ascii_[line]) return {line, end - start};
    // The last checkpoint at or before the offset: on this line, which has
    // one at its start.
    auto from = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), end,
                                 [](uint32_t at, const Checkpoint& c) { return at < c.offset; }) - 1;
    uint32_t at = from->offset;
    uint32_t units = units_of(*from, encoding);
    while (at < end) {
        uint32_t bytes = character_bytes(text_, at);
        // An offset in the middle of a character gets the position of its start.
        if (at + bytes > end) break;
        units += code_units(bytes, encoding);
        at += bytes;
    }
    return {line, units};
}

// Gives what LineIndex::position() gives, but walks on from the last offset, so increasing offsets
// on one long line cost a single walk in all. A smaller offset is still answered correctly, at the
// price of starting its line again.
Position PositionCursor::at(uint32_t offset) {
    offset = std::min<uint32_t>(offset, static_cast<uint32_t>(index_.text().size()));
    if (offset < byte_) {  // not increasing after all: start this line over
        line_ = index_.line_of(offset);
        byte_ = index_.line_start(line_);
        units_ = 0;
    }
    // Past this line: go straight to the offset's line without walking those between.
    if (line_ + 1 < index_.line_count() && offset >= index_.line_start(line_ + 1)) {
        line_ = index_.line_of(offset);
        byte_ = index_.line_start(line_);
        units_ = 0;
    }
    uint32_t end = std::min(offset, index_.line_end(line_));
    if (encoding_ == Encoding::utf8) return {line_, end - index_.line_start(line_)};
    std::string_view text = index_.text();
    while (byte_ < end) {
        uint32_t bytes = character_bytes(text, byte_);
        if (byte_ + bytes > end) break;
        units_ += code_units(bytes, encoding_);
        byte_ += bytes;
    }
    return {line_, units_};
}

}  // namespace sysy::server
