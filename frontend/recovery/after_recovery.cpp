/*
 * Finishes recovery in two independent steps. One flattens the tree into a list of items with
 * their depth and place, marks the deepest item around each broken range, and erases the marked
 * ones from the lists that hold them. The other merges the scanner's messages with recovery's,
 * drops those that only follow from another error, and sorts the rest by place. Both change what
 * they are given: the tree loses items, and the messages kept are moved out of `repaired`.
 */
#include "after_recovery.h"

#include <algorithm>

namespace recovery {

namespace {

using sysy::Diagnostic;
using sysy::DiagnosticKind;

bool inside(SourceRange item, SourceRange broken) {
    // An empty range is a bare point, and belongs to the item that ends there, not to one that
    // begins there: 20 is inside 10 to 20 but not inside 20 to 30.
    if (broken.begin == broken.end) return item.begin < broken.begin && broken.begin <= item.end;
    return item.begin <= broken.begin && broken.begin < item.end;
}

// The items of a tree that a broken range can take out: the top-level
// items and every block's items, with where each one sits.
struct Item {
    SourceRange range;
    size_t depth;
    void* list;  // the HandleList it is in
    size_t index;
    // Says which of the two list types `list` must be cast back to.
    bool top;
};

void collect_items(CompUnit& unit, std::vector<Item>& items) {
    struct Pending {
        Stmt* stmt;
        Block* block;
        size_t depth;
    };
    std::vector<Pending> todo;
    for (size_t i = 0; i < unit.declDefList.size(); ++i) {
        DeclDef* d = unit.declDefList[i].get();
        if (!d) continue;
        items.push_back({d->range, 0, &unit.declDefList, i, true});
        if (d->funcDef && d->funcDef->block) todo.push_back({nullptr, d->funcDef->block.get(), 1});
    }
    while (!todo.empty()) {
        Pending p = todo.back();
        todo.pop_back();
        if (p.block) {
            auto& list = p.block->blockItemList;
            for (size_t i = 0; i < list.size(); ++i) {
                BlockItem* item = list[i].get();
                if (!item) continue;
                items.push_back({item->range, p.depth, &list, i, false});
                if (item->stmt) todo.push_back({item->stmt.get(), nullptr, p.depth + 1});
            }
            continue;
        }
        Stmt* s = p.stmt;
        // A nested block keeps the statement's depth, already one more than its item's; the bodies
        // of 'if' and 'while' pass theirs on unchanged, as they are not items themselves.
        if (s->block) todo.push_back({nullptr, s->block.get(), p.depth});
        if (s->selectStmt) {
            if (s->selectStmt->ifStmt) todo.push_back({s->selectStmt->ifStmt.get(), nullptr, p.depth});
            if (s->selectStmt->elseStmt) todo.push_back({s->selectStmt->elseStmt.get(), nullptr, p.depth});
        }
        if (s->iterationStmt && s->iterationStmt->stmt)
            todo.push_back({s->iterationStmt->stmt.get(), nullptr, p.depth});
    }
}

}  // namespace

std::vector<SourceRange> leave_out(CompUnit* root, const std::vector<SourceRange>& broken, uint32_t text_size) {
    std::vector<SourceRange> dropped;
    if (!root) {
        dropped.push_back({0, text_size});
        return dropped;
    }
    std::vector<Item> items;
    collect_items(*root, items);
    std::vector<bool> gone(items.size(), false);
    for (const SourceRange& range : broken) {
        size_t best = items.size();
        for (size_t i = 0; i < items.size(); ++i)
            if (inside(items[i].range, range) && (best == items.size() || items[i].depth >= items[best].depth))
                best = i;
        if (best < items.size()) gone[best] = true;
        else dropped.push_back(range);  // between items: nothing of it is in the tree
    }
    // From the back, so that the indices still hold.
    for (size_t i = items.size(); i-- > 0;) {
        // An outer item is collected before the items within it, so going backwards also erases
        // inner items while the list that holds them still exists.
        if (!gone[i]) continue;
        dropped.push_back(items[i].range);
        if (items[i].top) {
            auto& list = *static_cast<decltype(root->declDefList)*>(items[i].list);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(items[i].index));
        } else {
            auto& list = *static_cast<decltype(Block::blockItemList)*>(items[i].list);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(items[i].index));
        }
    }
    std::sort(dropped.begin(), dropped.end(), [](const SourceRange& a, const SourceRange& b) { return a.begin < b.begin; });
    return dropped;
}

std::vector<Diagnostic> in_order(const sysy::DiagnosticsEngine& said, std::vector<Diagnostic> held, Result& repaired,
                                 std::string_view text, uint32_t end_of_file) {
    auto explained = [&](const Diagnostic& d) {
        for (const SourceRange& r : repaired.explained)
            if (r.begin <= d.range.begin && d.range.begin < r.end) return true;
        return false;
    };
    uint32_t comment_at = UINT32_MAX;
    std::vector<SourceRange> strays;
    auto note_scanner = [&](const Diagnostic& d) {
        if (d.kind == DiagnosticKind::unterminated_comment) comment_at = std::min(comment_at, d.range.begin);
        if (d.kind == DiagnosticKind::stray_character) strays.push_back(d.range);
    };
    for (const Diagnostic& d : said) note_scanner(d);
    std::vector<Diagnostic> messages;
    for (auto& d : held) {
        // Skipped before it is noted: an explained stray character must not also silence the error
        // right after it as an echo.
        if (d.kind == DiagnosticKind::stray_character && explained(d)) continue;
        note_scanner(d);
        messages.push_back(std::move(d));
    }
    // An error right after a stray character (only blanks between) is its
    // echo: the stray character is what to mend. So is the end of a file
    // that a comment left open swallowed.
    auto echo = [&](const Diagnostic& d, uint32_t found) {
        if (d.range.begin >= comment_at || (comment_at != UINT32_MAX && found == end_of_file)) return true;
        for (const SourceRange& s : strays) {
            if (s.end > found) continue;
            // With no gap the loop does not run and the error is an echo: a stray character ending
            // at 6 covers an error found at 6, or at 8 if 6 and 7 are blank.
            bool blank = true;
            for (uint32_t i = s.end; i < found && blank; ++i)
                blank = text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
            if (blank) return true;
        }
        return false;
    };
    // `found_at` runs parallel to `diagnostics`, so both need the same length; the echo test looks
    // back from there.
    for (size_t i = 0; i < repaired.diagnostics.size(); ++i)
        if (!echo(repaired.diagnostics[i], repaired.found_at[i])) messages.push_back(std::move(repaired.diagnostics[i]));
    // Stable, so that at the same place the scanner's message comes before recovery's.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.range.begin < b.range.begin; });
    return messages;
}

}  // namespace recovery
