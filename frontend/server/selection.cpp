// Selection ranges: from the word under the cursor out through every node
// of the tree that holds it (the tree's own lookup) to the whole document.
#include <algorithm>

#include "answers.h"
#include "node_lookup.h"

namespace sysy::server {

void write_selection_ranges(const Analysis& analysis, const std::vector<Position>& positions,
                            const ClientOptions& client, JsonWriter& out) {
    const LineIndex& lines = *analysis.lines;
    out.StartArray();
    for (Position position : positions) {
        uint32_t offset = lines.offset(position, client.encoding);
        std::vector<SourceRange> ranges;
        ranges.push_back({0, static_cast<uint32_t>(analysis.text().size())});
        if (analysis.tree())
            for (const TreeNode* node : nodes_at(*analysis.tree(), offset)) ranges.push_back(node->range);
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
        // Clients read JSON nested a thousand deep at most: past a hundred
        // levels, the innermost ones and the whole document.
        constexpr size_t deepest = 100;
        if (chain.size() > deepest) chain.erase(chain.begin() + 1, chain.end() - (deepest - 1));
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
