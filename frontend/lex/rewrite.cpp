/*
 * Text is rewritten line by line in Rewriter::next, which records in the RewriteMap, as it goes,
 * where each line and piece came from. RewritingBuffer pulls chunks from it on demand, so the map
 * grows while a Cursor is already answering from it. Both offsets are recorded in ascending order;
 * the cursor's walks and its binary search rely on that.
 */
#include "rewrite.h"

#include <algorithm>

// The two vectors run in parallel, indexed by line from 0.
void RewriteMap::add_line(uint32_t rewritten, uint32_t original) {
    rewritten_lines_.push_back(rewritten);
    original_lines_.push_back(original);
}

// Needs a line added before it, since the piece belongs to the last one. The first piece of a line
// opens the line's entry, holding the index in pieces_ where its pieces start; they end where the
// next entry's start.
void RewriteMap::add_piece(uint32_t rewritten, uint32_t original, uint32_t original_end, bool replaced) {
    uint32_t line = static_cast<uint32_t>(rewritten_lines_.size() - 1);
    if (pieced_lines_.empty() || pieced_lines_.back().first != line)
        pieced_lines_.emplace_back(line, static_cast<uint32_t>(pieces_.size()));
    pieces_.push_back({rewritten, original, original_end, replaced});
}

// Walks from the current line in either direction, so nearby questions are cheap. The map must
// hold at least one line, which begin_of and end_of check first.
void RewriteMap::Cursor::seek(uint32_t rewritten) {
    const RewriteMap& m = *map_;
    const auto& lines = m.rewritten_lines_;
    while (line_ + 1 < lines.size() && lines[line_ + 1] <= rewritten) ++line_;
    while (line_ > 0 && lines[line_] > rewritten) --line_;
    line_begin_ = lines[line_];
    // The map grows as the scanner reads: the last line so far may not be
    // the last, so its end is not kept and each question about it seeks.
    line_end_ = line_ + 1 < lines.size() ? lines[line_ + 1] : line_begin_;
    // Is this line one of pieces?
    const auto& pieced = m.pieced_lines_;
    while (piece_ < pieced.size() && pieced[piece_].first < line_) ++piece_;
    while (piece_ > 0 && pieced[piece_ - 1].first >= line_) --piece_;
    // After the two walks piece_ is the first entry not before this line, so an equal index means
    // the line has pieces.
    pieced_ = piece_ < pieced.size() && pieced[piece_].first == line_;
    line_original_ = m.original_lines_[line_];
}

RewriteMap::Cursor::Place RewriteMap::Cursor::place(uint32_t rewritten) {
    if (rewritten < line_begin_ || rewritten >= line_end_) seek(rewritten);
    if (!pieced_) return {line_original_ + (rewritten - line_begin_), nullptr};
    const RewriteMap& m = *map_;
    const auto& pieced = m.pieced_lines_;
    auto first = m.pieces_.begin() + static_cast<std::ptrdiff_t>(pieced[piece_].second);
    auto last = piece_ + 1 < pieced.size() ? m.pieces_.begin() + static_cast<std::ptrdiff_t>(pieced[piece_ + 1].second)
                                            : m.pieces_.end();
    // The line's first piece begins where the line does.
    auto after = std::upper_bound(first + 1, last, rewritten, [](uint32_t r, const Piece& p) { return r < p.rewritten; });
    // The last piece beginning at or before the offset. A timing statement without leading tabs
    // records two pieces at the same offset, and this picks the later one, the replacement.
    const Piece& p = *(after - 1);
    return {p.replaced ? p.original : p.original + (rewritten - p.rewritten), p.replaced ? &p : nullptr};
}

// Without a map, or before its first line, offsets pass through unchanged. The bound matters at
// the end of the text: "a" becomes "a \n", whose newline at 2 would map to 2, past the original
// size of 1.
uint32_t RewriteMap::Cursor::begin_of(uint32_t rewritten) {
    if (!map_ || map_->rewritten_lines_.empty()) return rewritten;
    return std::min(place(rewritten).original, map_->original_size_);
}

uint32_t RewriteMap::Cursor::end_of(uint32_t rewritten) {
    if (!map_ || map_->rewritten_lines_.empty() || rewritten == 0) return rewritten;
    // The place of the token's last byte decides.
    Place last = place(rewritten - 1);
    uint32_t original = last.replaced ? last.replaced->original_end : last.original + 1;
    return std::min(original, map_->original_size_);
}

namespace {

// The text from `pos` up to the next `delimiter` (or the end), as std::getline
// reads it; `pos` moves past the delimiter.
std::string_view next_piece(std::string_view text, size_t& pos, char delimiter) {
    size_t end = text.find(delimiter, pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(pos, end - pos);
    // Without a delimiter this is one past the end, so callers must test `pos` against the size
    // before the next call; substr would throw. A text ending in the delimiter yields no extra
    // empty piece.
    pos = end + 1;
    return piece;
}

// A cheap test that may say yes too often: a line with "mytime();" goes the slower way and comes
// out the same.
bool needs_pieces(std::string_view line) {
    return line.find('\t') != std::string_view::npos || line.find("time();") != std::string_view::npos;
}

// The whole word must match, so "starttime();x" is left alone.
const char* replacement_for(std::string_view word) {
    return word == "starttime();" ? "_sysy_starttime(" : word == "stoptime();" ? "_sysy_stoptime(" : nullptr;
}

}  // namespace

Rewriter::Rewriter(std::string_view text, RewriteMap* map) : Rewriter(text, map, 0, text.size(), 1) {}

// Cutting only the tail of the text keeps positions as offsets in the whole text. The line number
// starts one low because next raises it before use.
Rewriter::Rewriter(std::string_view text, RewriteMap* map, size_t begin, size_t end, int first_line)
    : text_(text.substr(0, end)), map_(map), position_(begin), line_pos_(first_line - 1) {
    if (map_) map_->set_original_size(static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX)));
}

// `want` is checked only between lines, so the result may run over it by most of a line. It must
// be above 0: otherwise the call returns true without advancing.
bool Rewriter::next(std::string& out, size_t want) {
    if (position_ >= text_.size()) return false;
    const size_t start = out.size();
    // Offsets count from the start of the rewritten text, whatever `out` held before the call, so
    // a caller may clear it between calls.
    auto here = [&] { return static_cast<uint32_t>(written_ + (out.size() - start)); };
    while (position_ < text_.size() && out.size() - start < want) {
        uint32_t original = static_cast<uint32_t>(position_);
        std::string_view line = next_piece(text_, position_, '\n');
        ++line_pos_;
        // Has to come before the line's pieces, which attach to the last line added.
        if (map_) map_->add_line(here(), original);

        if (!needs_pieces(line)) {
            // Most lines keep their text and gain a space, unless they are
            // empty or already end in one.
            out.append(line);
            if (!line.empty() && line.back() != ' ') out.push_back(' ');
            out.push_back('\n');
            continue;
        }
        // Pieces are what lies between single spaces; a trailing space ends
        // the last piece without starting an empty one.
        size_t piece_start = 0;
        while (piece_start < line.size()) {
            uint32_t piece_original = original + static_cast<uint32_t>(piece_start);
            std::string_view word = next_piece(line, piece_start, ' ');
            if (map_) map_->add_piece(here(), piece_original, piece_original, false);

            size_t tab_num = word.find_first_not_of('\t');
            if (tab_num == std::string_view::npos) {
                word = {};  // a piece of tabs only shrinks to nothing
            } else {
                out.append(tab_num, '\t');
                word.remove_prefix(tab_num);
            }
            // For a piece of tabs only tab_num is npos, but the word is then empty and matches
            // nothing, so it is not used as an offset.
            if (const char* replacement = replacement_for(word)) {
                uint32_t word_original = piece_original + static_cast<uint32_t>(tab_num);
                if (map_)
                    map_->add_piece(here(), word_original, word_original + static_cast<uint32_t>(word.size()), true);
                out.append(replacement).append(std::to_string(line_pos_)).append("); ");
            } else {
                out.append(word).push_back(' ');
            }
        }
        // The newline maps to the newline.
        if (map_) map_->add_piece(here(), original + static_cast<uint32_t>(line.size()), 0, false);
        // Its own piece undoes the shift of the added space: "\ta" becomes "\ta \n", where the
        // newline at 3 maps to 2.
        out.push_back('\n');
    }
    written_ += out.size() - start;
    return true;
}

std::string rewrite_timing_statements(std::string_view text, RewriteMap* map) {
    std::string poss;
    poss.reserve(text.size() + text.size() / 4 + 16);
    Rewriter rewriter(text, map);
    // The first call takes the whole text; the second returns false.
    while (rewriter.next(poss, SIZE_MAX)) {
    }
    return poss;
}

uint64_t rewritten_size(std::string_view text) {
    uint64_t size = 0;
    std::string chunk;
    Rewriter rewriter(text, nullptr);
    // Clearing after each count keeps memory to about a chunk plus one line.
    while (rewriter.next(chunk, size_t(1) << 16)) {
        size += chunk.size();
        chunk.clear();
    }
    return size;
}

RewritingBuffer::int_type RewritingBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The old get area points into chunk_, so it is refilled only once fully read, and setg is
    // needed again because the string may have moved.
    chunk_.clear();
    if (!rewriter_.next(chunk_, size_t(1) << 16) || chunk_.empty()) return traits_type::eof();
    setg(&chunk_[0], &chunk_[0], &chunk_[0] + chunk_.size());
    // The conversion keeps a byte 0xFF from being taken for the end of the text.
    return traits_type::to_int_type(*gptr());
}
