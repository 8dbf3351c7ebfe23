// The rewriting of timing statements, and the map from the rewritten text
// back to the file as written.
#ifndef SYSY_REWRITE_H
#define SYSY_REWRITE_H

#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

// Where each stretch of the rewritten text came from. Lines map one to one;
// within a line, text is shifted by the pieces rewritten before it, and the
// text of a rewritten timing statement maps to the statement as written.
// Most lines only gain a space at their end: they cost two offsets; a line
// rewritten piece by piece also records its pieces.
class RewriteMap {
public:
    // Line by line, in order: where it begins in either text.
    void add_line(uint32_t rewritten, uint32_t original);
    // Within the last line added, in order: the rewritten text from
    // `rewritten` on comes from `original` on, byte for byte, or (replaced)
    // stands for the original bytes [original, original_end).
    void add_piece(uint32_t rewritten, uint32_t original, uint32_t original_end, bool replaced);
    // The original text's size, the bound of every offset the map returns.
    void set_original_size(uint32_t size) { original_size_ = size; }

    // Answers questions about nearby offsets: asked in the order of the
    // text, as the scanner asks, each answer costs a step or two.
    class Cursor {
    public:
        explicit Cursor(const RewriteMap* map = nullptr) : map_(map) {}
        // The original offset where a token beginning at `rewritten` begins.
        uint32_t begin_of(uint32_t rewritten);
        // The original offset where a token ending before `rewritten` ends.
        uint32_t end_of(uint32_t rewritten);
        // Both for a token [begin, end): most tokens lie inside a line that
        // was copied whole, where this is a subtraction.
        void range_of(uint32_t begin, uint32_t end, uint32_t& original_begin, uint32_t& original_end) {
            if (!pieced_ && begin >= line_begin_ && end > begin && end <= line_end_) {
                original_begin = line_original_ + (begin - line_begin_);
                original_end = line_original_ + (end - line_begin_);
                return;
            }
            original_begin = begin_of(begin);
            original_end = end_of(end);
        }

    private:
        const RewriteMap* map_;
        size_t line_ = 0;
        size_t piece_ = 0;
        // The current line: where it begins and ends in the rewritten text,
        // where it begins in the original, and whether it is one of pieces.
        uint32_t line_begin_ = 1, line_end_ = 0, line_original_ = 0;
        bool pieced_ = false;
        struct Place;
        Place place(uint32_t rewritten);
        void seek(uint32_t rewritten);
    };

private:
    struct Piece {
        uint32_t rewritten;
        uint32_t original;
        uint32_t original_end;  // for a replacement: where the statement ends
        bool replaced;
    };
    std::vector<uint32_t> rewritten_lines_;
    std::vector<uint32_t> original_lines_;
    // For each line rewritten piece by piece: its index and first piece.
    std::vector<std::pair<uint32_t, uint32_t>> pieced_lines_;
    std::vector<Piece> pieces_;
    uint32_t original_size_ = 0;
};

struct RewriteMap::Cursor::Place {
    uint32_t original;
    const Piece* replaced;  // the timing statement it lies in, if any
};

// Rewrites a text a few lines at a time: every space-separated piece
// "starttime();" or "stoptime();" on line N becomes "_sysy_starttime(N); "
// or "_sysy_stoptime(N); ", every other piece is followed by one space, and
// every line ends with a newline. With a map, also records where each
// stretch of the result came from.
class Rewriter {
public:
    Rewriter(std::string_view text, RewriteMap* map);
    // Only the whole lines [begin, end) of `text`, the first of them line
    // `first_line`: what rewriting the whole text makes of them, mapped to
    // their offsets in the whole text. `end` is the text's end or follows a
    // newline.
    Rewriter(std::string_view text, RewriteMap* map, size_t begin, size_t end, int first_line);
    // Appends whole rewritten lines to `out`, at least `want` bytes unless
    // the text ends first; false once nothing is left.
    bool next(std::string& out, size_t want);

private:
    std::string_view text_;
    RewriteMap* map_;
    size_t position_ = 0;
    int line_pos_ = 0;
    uint64_t written_ = 0;  // bytes of rewritten text before `out`'s start
};

// The whole text at once.
std::string rewrite_timing_statements(std::string_view text, RewriteMap* map = nullptr);

// How long the rewritten text is, without making it.
uint64_t rewritten_size(std::string_view text);

// A stream buffer that reads the rewritten form of a text, made as it is
// read: the whole rewritten text never has to exist at once.
class RewritingBuffer : public std::streambuf {
public:
    RewritingBuffer(std::string_view text, RewriteMap* map) : rewriter_(text, map) {}
    // Of the lines [begin, end) alone (see Rewriter).
    RewritingBuffer(std::string_view text, RewriteMap* map, size_t begin, size_t end, int first_line)
        : rewriter_(text, map, begin, end, first_line) {}

protected:
    int_type underflow() override;

private:
    Rewriter rewriter_;
    std::string chunk_;
};

#endif
