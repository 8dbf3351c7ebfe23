/*
 * Converts between byte offsets and line and column pairs through a table of line starts, which
 * the constructor builds and the other methods search or index. The table ascends from 0, so even
 * an empty text has one line. Lines and columns count from 1, columns in bytes.
 */
#include "source.h"

#include <algorithm>

namespace sysy {

SourceFile::SourceFile(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {
    line_starts_.push_back(0);
    for (size_t at = text_.find('\n'); at != std::string::npos; at = text_.find('\n', at + 1))
        line_starts_.push_back(static_cast<uint32_t>(at + 1));
}

SourcePosition SourceFile::position(uint32_t offset) const {
    offset = std::min(offset, static_cast<uint32_t>(text_.size()));
    auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    uint32_t line = static_cast<uint32_t>(after - line_starts_.begin());
    return {line, offset - line_starts_[line - 1] + 1, offset};
}

uint32_t SourceFile::offset(uint32_t line, uint32_t column) const {
    if (line == 0) return 0;
    if (line > line_starts_.size()) return static_cast<uint32_t>(text_.size());
    // Summed in 64 bits, as a huge column could wrap 32 bits and escape the clamp below.
    uint64_t at = uint64_t(line_starts_[line - 1]) + (column > 0 ? column - 1 : 0);
    return static_cast<uint32_t>(std::min<uint64_t>(at, text_.size()));
}

std::string_view SourceFile::line_text(uint32_t line) const {
    if (line == 0 || line > line_starts_.size()) return {};
    size_t begin = line_starts_[line - 1];
    size_t end = line < line_starts_.size() ? line_starts_[line] - 1 : text_.size();
    std::string_view text(text_.data() + begin, end - begin);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

std::string_view SourceFile::text_of(SourceRange range) const {
    size_t begin = std::min<size_t>(range.begin, text_.size());
    // A range that ends before it begins becomes empty, so the subtraction cannot wrap.
    size_t end = std::min<size_t>(std::max(range.begin, range.end), text_.size());
    return std::string_view(text_.data() + begin, end - begin);
}

}  // namespace sysy
