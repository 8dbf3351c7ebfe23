// Positions as a client counts them: a line from 0 and a character within it
// in the code units of the negotiated encoding (UTF-16 unless the client
// offers another), against the byte offsets the front end works in.
#ifndef SYSY_SERVER_POSITIONS_H
#define SYSY_SERVER_POSITIONS_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace sysy::server {

enum class Encoding { utf8, utf16, utf32 };

const char* encoding_name(Encoding encoding);

struct Position {
    uint32_t line = 0;
    uint32_t character = 0;
};

// The lines of one text. A line ends at "\n", "\r\n" or a lone "\r", as the
// protocol counts them. The text must outlive the index.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);

    std::string_view text() const { return text_; }
    uint32_t line_count() const { return static_cast<uint32_t>(starts_.size()); }
    uint32_t line_start(uint32_t line) const { return starts_[line]; }
    // Where the line's text ends, before its line end.
    uint32_t line_end(uint32_t line) const;
    // The line holding byte `offset` (past the end: the last line).
    uint32_t line_of(uint32_t offset) const;

    // The byte offset of a position. A line past the last means the end of
    // the text, a character past the line's end the line's end, and one in
    // the middle of a character that character's start.
    uint32_t offset(Position position, Encoding encoding) const;
    // The position of a byte offset; an offset inside a character or a line
    // end counts as the character's start or the line's end.
    Position position(uint32_t offset, Encoding encoding) const;

private:
    std::string_view text_;
    std::vector<uint32_t> starts_;
    // A line of ASCII alone counts the same in every encoding: a position on
    // it is its byte offset. On the other lines, the counts at steps of
    // about `step` bytes let a conversion start near its offset, so that
    // however long a line, each costs a step's worth of counting at most.
    static constexpr uint32_t step = 256;
    struct Checkpoint {
        uint32_t offset;
        uint32_t utf16;  // code units from the line's start
        uint32_t utf32;
    };
    std::vector<bool> ascii_;
    std::vector<Checkpoint> checkpoints_;  // by offset; one at the start of each line that is not ASCII

    uint32_t units_of(const Checkpoint& checkpoint, Encoding encoding) const {
        return encoding == Encoding::utf16 ? checkpoint.utf16 : checkpoint.utf32;
    }
    void add_checkpoints(uint32_t line);
};

// The length of one character of UTF-8 at `at` in bytes (1 for a byte that
// begins none), and a character of `bytes` bytes in code units of `encoding`.
uint32_t character_bytes(std::string_view text, uint32_t at);
uint32_t code_units(uint32_t bytes, Encoding encoding);

// Positions of increasing offsets, each found from the one before: linear
// over a text however long its lines are.
class PositionCursor {
public:
    PositionCursor(const LineIndex& index, Encoding encoding) : index_(index), encoding_(encoding) {}
    // `offset` must not be less than the one before.
    Position at(uint32_t offset);

private:
    const LineIndex& index_;
    Encoding encoding_;
    uint32_t line_ = 0;
    uint32_t byte_ = 0;   // where the count stands
    uint32_t units_ = 0;  // code units from the line's start to byte_
};

}  // namespace sysy::server

#endif
