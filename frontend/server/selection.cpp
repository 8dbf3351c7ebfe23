// Selection ranges: from the word under the cursor out through every node
// of the tree that holds it to the whole document.
#include <algorithm>

#include "answers.h"
#include "recursive_visitor.h"

namespace sysy::server {

namespace {

// The ranges of the nodes that hold an offset, outermost first; only those
// nodes are walked.
class Enclosing : public RecursiveVisitor {
public:
    explicit Enclosing(uint32_t offset) : offset_(offset) {}
    std::vector<SourceRange> ranges;

#define SYSY_VISIT_IF_HOLDING(Name)                                          \
    void visit##Name(::Name& node) override {                               \
        if (node.range.begin <= offset_ && offset_ < node.range.end) {       \
            if (ranges.empty() || ranges.back().begin != node.range.begin || \
                ranges.back().end != node.range.end)                         \
                ranges.push_back(node.range);                                \
            walk(node);                                                      \
        }                                                                    \
    }
    SYSY_NODE_CLASSES(SYSY_VISIT_IF_HOLDING)
#undef SYSY_VISIT_IF_HOLDING

private:
    uint32_t offset_;
};

}  // namespace

void write_selection_ranges(const Analysis& analysis, const std::vector<Position>& positions,
                            const ClientOptions& client, JsonWriter& out) {
    const LineIndex& lines = *analysis.lines;
    out.StartArray();
    for (Position position : positions) {
        uint32_t offset = lines.offset(position, client.encoding);
        std::vector<SourceRange> ranges;
        ranges.push_back({0, static_cast<uint32_t>(analysis.text().size())});
        if (analysis.parse.tree) {
            Enclosing enclosing(offset);
            analysis.parse.tree->accept(enclosing);
            for (SourceRange range : enclosing.ranges) ranges.push_back(range);
        }
        if (const Word* word = analysis.word_at(offset)) ranges.push_back({word->begin, word->end});
        else ranges.push_back({offset, offset});
        // Each range must hold the next, and none be the same as its parent.
        std::vector<SourceRange> chain;
        for (SourceRange range : ranges) {
            if (!chain.empty()) {
                const SourceRange& outer = chain.back();
                if (range.begin < outer.begin || range.end > outer.end) continue;
                if (range.begin == outer.begin && range.end == outer.end) continue;
            }
            chain.push_back(range);
        }
        // Written innermost first, each with its parent inside it.
        for (size_t i = chain.size(); i-- > 0;) {
            out.StartObject();
            out.Key("range");
            write_range(out, lines.position(chain[i].begin, client.encoding), lines.position(chain[i].end, client.encoding));
            if (i > 0) out.Key("parent");
        }
        for (size_t i = 0; i < chain.size(); ++i) out.EndObject();
    }
    out.EndArray();
}

}  // namespace sysy::server
