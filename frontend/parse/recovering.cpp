// The driver's side of recovery: the rest of the tokens after the first
// error, the repaired stream parsed again, the broken items left out of the
// tree and the messages put in order.
#include <algorithm>
#include <set>

#include "driver.h"
#include "FlexLexer.hh"
#include "token_source.h"
#include "parser.hh"
#include "recovery.h"

namespace {

using sysy::Diagnostic;
using sysy::DiagnosticKind;


// A token recovery put in: its kind, a plain value, an empty place.
yy::parser::symbol_type made_up(int kind, const yy::location& where) {
    using k = yy::parser::symbol_kind;
    switch (kind) {
    case k::S_IDENTIFIER: return yy::parser::make_IDENTIFIER("", where);
    case k::S_STRING: return yy::parser::make_STRING("\"\"", where);
    case k::S_INTCONST: return yy::parser::make_INTCONST(0, where);
    case k::S_FLOATCONST: return yy::parser::make_FLOATCONST(0, where);
    default:
        return yy::parser::symbol_type(
            static_cast<yy::parser::token_kind_type>(yy::parser::token::TOK_VOID + (kind - k::S_VOID)), where);
    }
}

bool inside(SourceRange item, SourceRange broken) {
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

void driver::recover_after_error() {
    // The whole text scanned again by a scanner of its own, every token
    // kept; its messages from where the first scan stopped on are new.
    using k = yy::parser::symbol_kind;
    // Up to where the first scan went (and its messages: a comment left
    // open reaches the end).
    silent_before_ = first_scan_end_;
    {
        TokenSource again;
        again.start(*source);
        scanning_ = &again;
        recorded_.clear();
        for (;;) {
            SourceRange range;
            recorded_.push_back(again.next(*this, range));
            recorded_.back().location = location_of(range.begin, range.end);
            if (recorded_.back().kind() == k::S_END) break;
        }
        again.finish();
        scanning_ = tokens_.get();
    }
    silent_before_ = 0;
    std::vector<recovery::Token> tokens;
    tokens.reserve(recorded_.size());
    for (const auto& token : recorded_) {
        SourceRange r = range_of(token.location);
        tokens.push_back({static_cast<int>(token.kind()), r.begin, r.end});
    }

    // The first error as the parser reported it, held with what followed:
    // recovery says it again.
    std::string established;
    auto first = std::find_if(held_.begin(), held_.end(),
                              [](const Diagnostic& d) { return d.kind == DiagnosticKind::syntax_error; });
    if (first != held_.end()) {
        established = first->established;
        held_.erase(first);
    }
    recovery::Options options;
    // One past the limit: the engine keeps it out and says there were more.
    options.error_limit = diagnostics.error_limit() ? static_cast<unsigned>(diagnostics.error_limit()) + 1 : 0;
    recovery::Result repaired = recovery::recover(*parser_tables, tokens, *source, established, options);

    // The repaired stream through the parser again, for the tree.
    replay_.clear();
    replay_.reserve(repaired.tokens.size());
    for (const recovery::Placed& p : repaired.tokens) {
        if (p.source >= 0) {
            replay_.push_back(recorded_[static_cast<size_t>(p.source)]);
            // A token swapped back into order stands at its partner's place.
            if (tokens[static_cast<size_t>(p.source)].begin != p.begin) replay_.back().location = location_of(p.begin, p.end);
        } else {
            replay_.push_back(made_up(p.kind, location_of(p.begin, p.end)));
        }
    }
    root = nullptr;
    if (!replay_.empty()) {
        replaying_ = true;
        replayed_ = 0;
        yy::parser again(*this);
        again.parse();
        replaying_ = false;
    }
    replay_.clear();
    complete = false;

    // The broken items left out: for each broken range, the innermost item
    // around it.
    if (root) {
        std::vector<Item> items;
        collect_items(*root, items);
        std::vector<bool> gone(items.size(), false);
        for (const SourceRange& broken : repaired.broken) {
            size_t best = items.size();
            for (size_t i = 0; i < items.size(); ++i)
                if (inside(items[i].range, broken) && (best == items.size() || items[i].depth >= items[best].depth))
                    best = i;
            if (best < items.size()) gone[best] = true;
            else dropped.push_back(broken);  // between items: nothing of it is in the tree
        }
        // From the back, so that the indices still hold.
        for (size_t i = items.size(); i-- > 0;) {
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
        std::sort(dropped.begin(), dropped.end(),
                  [](const SourceRange& a, const SourceRange& b) { return a.begin < b.begin; });
    } else {
        dropped.push_back({0, static_cast<uint32_t>(source->text().size())});
    }
    std::set<std::string> names;
    for (size_t i = 0; i < recorded_.size(); ++i) {
        if (recorded_[i].kind() != k::S_IDENTIFIER) continue;
        SourceRange r = range_of(recorded_[i].location);
        for (const SourceRange& d : dropped)
            if (d.begin <= r.begin && r.begin < std::max(d.end, d.begin + 1)) {
                names.insert(recorded_[i].value.as<std::string>());
                break;
            }
    }
    dropped_names.assign(names.begin(), names.end());

    // The messages: the scanner's and recovery's, each with its notes, in
    // order of place; none that another one explains.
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
    for (const Diagnostic& d : diagnostics) note_scanner(d);
    std::vector<Diagnostic> messages;
    for (auto& d : held_) {
        if (d.kind == DiagnosticKind::stray_character && explained(d)) continue;
        note_scanner(d);
        messages.push_back(std::move(d));
    }
    held_.clear();
    const std::string& text = source->text();
    // An error right after a stray character (only blanks between) is its
    // echo: the stray character is what to mend. So is the end of a file
    // that a comment left open swallowed.
    const uint32_t end_of_file = range_of(recorded_.back().location).begin;
    auto echo = [&](const Diagnostic& d, uint32_t found) {
        if (d.range.begin >= comment_at || (comment_at != UINT32_MAX && found == end_of_file)) return true;
        for (const SourceRange& s : strays) {
            if (s.end > found) continue;
            bool blank = true;
            for (uint32_t i = s.end; i < found && blank; ++i)
                blank = text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
            if (blank) return true;
        }
        return false;
    };
    for (size_t i = 0; i < repaired.diagnostics.size(); ++i)
        if (!echo(repaired.diagnostics[i], repaired.found_at[i])) messages.push_back(std::move(repaired.diagnostics[i]));
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.range.begin < b.range.begin; });
    holding_ = false;
    for (auto& d : messages) report(std::move(d));
}
