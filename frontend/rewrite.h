// The rewriting of timing statements, and the map from the rewritten text
// back to the file as written.
#ifndef SYSY_REWRITE_H
#define SYSY_REWRITE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where each stretch of the rewritten text came from. Lines map one to one;
// within a line, text is shifted by the pieces rewritten before it, and the
// text of a rewritten timing statement maps to the statement as written.
class RewriteMap {
public:
    // The rewritten text from `rewritten` on comes from `original` on, byte
    // for byte, up to the next segment.
    void add_copied(uint32_t rewritten, uint32_t original);
    // The rewritten text from `rewritten` up to the next segment replaces the
    // original bytes [original, original_end).
    void add_replaced(uint32_t rewritten, uint32_t original, uint32_t original_end);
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

    private:
        const RewriteMap* map_;
        size_t index_ = 0;
        void seek(uint32_t rewritten);
    };

private:
    struct Segment {
        uint32_t rewritten;
        uint32_t original;
        uint32_t original_end;  // for a replacement: where the statement ends
        bool replaced;
    };
    std::vector<Segment> segments_;
    uint32_t original_size_ = 0;
};

// Every space-separated piece "starttime();" or "stoptime();" on line N
// becomes "_sysy_starttime(N); " or "_sysy_stoptime(N); ", every other piece
// is followed by one space, and every line ends with a newline. With a map,
// also records where each stretch of the result came from.
std::string rewrite_timing_statements(std::string_view text, RewriteMap* map = nullptr);

#endif
