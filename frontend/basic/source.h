// A source file as the user wrote it: its text, its name and its lines.
#ifndef SYSY_SOURCE_H
#define SYSY_SOURCE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source_range.h"

namespace sysy {

// A place in a file: line and column from 1, the column counted in bytes
// (as clang and tree-sitter count them), and the byte offset from 0.
struct SourcePosition {
    uint32_t line = 1;
    uint32_t column = 1;
    uint32_t offset = 0;
};

class SourceFile {
public:
    SourceFile(std::string name, std::string text);

    // The name messages give it: the path as given, or "<stdin>".
    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }

    // The line and column of a byte offset (offsets past the end count as
    // the end).
    SourcePosition position(uint32_t offset) const;
    // The offset of a line and column, the reverse of position().
    uint32_t offset(uint32_t line, uint32_t column) const;
    // The text of line `line` (from 1), without its line end.
    std::string_view line_text(uint32_t line) const;
    uint32_t line_count() const { return static_cast<uint32_t>(line_starts_.size()); }

    // The text a range covers, as written.
    std::string_view text_of(SourceRange range) const;

private:
    std::string name_;
    std::string text_;
    std::vector<uint32_t> line_starts_;  // the offset of each line's first byte
};

}  // namespace sysy

#endif
