#include "rewrite.h"

#include <algorithm>

void RewriteMap::add_copied(uint32_t rewritten, uint32_t original) {
    segments_.push_back({rewritten, original, original, false});
}

void RewriteMap::add_replaced(uint32_t rewritten, uint32_t original, uint32_t original_end) {
    segments_.push_back({rewritten, original, original_end, true});
}

void RewriteMap::Cursor::seek(uint32_t rewritten) {
    const auto& segments = map_->segments_;
    while (index_ + 1 < segments.size() && segments[index_ + 1].rewritten <= rewritten) ++index_;
    while (index_ > 0 && segments[index_].rewritten > rewritten) --index_;
}

uint32_t RewriteMap::Cursor::begin_of(uint32_t rewritten) {
    if (!map_ || map_->segments_.empty()) return rewritten;
    seek(rewritten);
    const Segment& at = map_->segments_[index_];
    uint32_t original = at.replaced ? at.original : at.original + (rewritten - at.rewritten);
    return std::min(original, map_->original_size_);
}

uint32_t RewriteMap::Cursor::end_of(uint32_t rewritten) {
    if (!map_ || map_->segments_.empty() || rewritten == 0) return rewritten;
    // The segment of the token's last byte decides.
    seek(rewritten - 1);
    const Segment& at = map_->segments_[index_];
    uint32_t original = at.replaced ? at.original_end : at.original + (rewritten - at.rewritten);
    return std::min(original, map_->original_size_);
}

namespace {

// The text from `pos` up to the next `delimiter` (or the end), as std::getline
// reads it; `pos` moves past the delimiter.
std::string_view next_piece(std::string_view text, size_t& pos, char delimiter) {
    size_t end = text.find(delimiter, pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(pos, end - pos);
    pos = end + 1;
    return piece;
}

// One line that holds a tab or a timing statement, piece by piece; `line`
// begins at `original` in the text as written.
void rewrite_pieces(std::string& poss, std::string_view line, int line_pos, uint32_t original, RewriteMap* map) {
    // Pieces are what lies between single spaces; a trailing space ends
    // the last piece without starting an empty one.
    size_t piece_start = 0;
    while (piece_start < line.size()) {
        uint32_t piece_original = original + static_cast<uint32_t>(piece_start);
        std::string_view word = next_piece(line, piece_start, ' ');
        if (map) map->add_copied(static_cast<uint32_t>(poss.size()), piece_original);

        size_t tab_num = word.find_first_not_of('\t');
        if (tab_num == std::string_view::npos) {
            word = {};  // a piece of tabs only shrinks to nothing
        } else {
            poss.append(tab_num, '\t');
            word.remove_prefix(tab_num);
        }
        const char* replacement =
            word == "starttime();" ? "_sysy_starttime(" : word == "stoptime();" ? "_sysy_stoptime(" : nullptr;
        if (replacement) {
            uint32_t word_original = piece_original + static_cast<uint32_t>(tab_num);
            if (map)
                map->add_replaced(static_cast<uint32_t>(poss.size()), word_original,
                                  word_original + static_cast<uint32_t>(word.size()));
            poss.append(replacement).append(std::to_string(line_pos)).append("); ");
        } else {
            poss.append(word).push_back(' ');
        }
    }
}

}  // namespace

std::string rewrite_timing_statements(std::string_view text, RewriteMap* map) {
    std::string poss;
    poss.reserve(text.size() + text.size() / 4 + 16);
    int line_pos = 0;
    size_t line_start = 0;
    while (line_start < text.size()) {
        uint32_t original = static_cast<uint32_t>(line_start);
        std::string_view line = next_piece(text, line_start, '\n');
        ++line_pos;

        // Most lines have neither: they keep their text and gain a space,
        // unless they are empty or already end in one.
        if (line.find('\t') != std::string_view::npos || line.find("time();") != std::string_view::npos) {
            rewrite_pieces(poss, line, line_pos, original, map);
            // The newline maps to the newline.
            if (map) map->add_copied(static_cast<uint32_t>(poss.size()), original + static_cast<uint32_t>(line.size()));
        } else {
            if (map) map->add_copied(static_cast<uint32_t>(poss.size()), original);
            poss.append(line);
            if (!line.empty() && line.back() != ' ') poss.push_back(' ');
        }
        poss.push_back('\n');
    }
    if (map) map->set_original_size(static_cast<uint32_t>(text.size()));
    return poss;
}
