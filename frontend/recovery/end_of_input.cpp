#include <algorithm>

#include "recoverer.h"

namespace recovery {

// The input ends where more is needed: what the parse still needs is put in
// at once, at the end, in the one order that always makes progress (closers
// first, then an operand or a name, then whatever else the state allows),
// so that the tokens put in are as few as the openers left open. The first
// of them is said as a single repair is; after it, each '}' still missing is
// said with its opener, as clang says each, and nothing else: a lost ')' or
// ';' after a missing operand is its echo.
bool Recoverer::complete_at_end(const Placed& wrong, bool report_it) {
    // The stack as it stood before the end's own reductions (which another
    // token would not have made); the completion is made on a copy.
    std::vector<Entry> before = settled_stack_;
    {
        Vector replay(before);
        for (size_t i = settled_; i < stream_.size(); ++i) feed(t_, replay, stream_[i].kind, static_cast<uint32_t>(i));
    }
    std::vector<Entry> sim = before;
    std::vector<int> order{k_.rb, k_.mrb, k_.brb, k_.semicolon, k_.intconst, k_.identifier};
    const std::ptrdiff_t natural = static_cast<std::ptrdiff_t>(order.size());
    for (int kind = 3; kind < t_.ntokens; ++kind)
        if (kind != k_.end && std::find(order.begin(), order.end(), kind) == order.end()) order.push_back(kind);
    auto shifts = [&](const std::vector<Entry>& on, int kind) {
        Overlay probe(on, on.size());
        return feed(t_, probe, kind, 0);
    };
    // Each entry of the stack needs a few tokens at most to be closed.
    const size_t bound = 8 * (sim.size() + 8);
    struct Missing {
        int kind;
        const Placed* opener;  // a '}''s '{', once the '}' is due
    };
    std::vector<Missing> completion;
    const uint32_t at = stream_.empty() ? wrong.begin : stream_.back().end;
    while (shifts(sim, k_.end) != Step::accepted) {
        if (completion.size() >= bound) return false;  // not a prefix of a program: cannot happen
        int chosen = -1;
        for (int kind : order)
            if (shifts(sim, kind) == Step::shifted) {
                chosen = kind;
                break;
            }
        if (chosen < 0) return false;
        const Placed* open = nullptr;
        Vector stack(sim);
        if (chosen == k_.brb) {
            reduce_for(t_, stack, chosen);
            Overlay view(sim, sim.size());
            open = opener(k_.blb, view);
            if (open && open->source < 0) open = nullptr;  // made up: its '}' is no news
        }
        feed(t_, stack, chosen, static_cast<uint32_t>(stream_.size() + completion.size()));
        completion.push_back({chosen, open});
    }
    if (completion.empty()) return false;
    // A '}' for a '{' that recovery put in is no news either.
    if (completion.front().kind == k_.brb && !completion.front().opener) report_it = false;
    // The first is said as a single repair would say it, unless it is only
    // one of several tokens that could begin what is missing (at the start
    // of an item): then what could stand there.
    if (report_it) {
        const int first = completion.front().kind;
        size_t could = 0;
        if (std::find(order.begin(), order.begin() + natural, first) == order.begin() + natural)
            for (size_t i = static_cast<size_t>(natural); i < order.size(); ++i)
                could += shifts(before, order[i]) == Step::shifted;
        if (first == k_.semicolon && shifts(before, k_.intconst) == Step::shifted) {
            // An empty statement would do, but what is missing is more likely
            // an expression, as clang says.
            try_single(wrong, true, k_.intconst, false);
        } else if (could > 1) {
            Diagnostic d = error_at({wrong.begin, wrong.end}, "", wrong);
            d.message = messages::syntax_error(d.unexpected, source_.text_of({wrong.begin, wrong.end}), d.expected);
            report(std::move(d), {});
        } else {
            try_single(wrong, true, first, false);
        }
    }
    for (size_t i = 1; i < completion.size() && !giving_up_; ++i) {
        if (completion[i].kind != k_.brb || !completion[i].opener) continue;
        if (options_.error_limit != 0 && reported_ > options_.error_limit) break;  // past what the driver lets it count
        std::vector<Diagnostic> notes;
        const Placed* open = completion[i].opener;
        notes.push_back(note_at({open->begin, open->end}, sysy::format_message(DiagnosticKind::opener, {"{"}),
                                DiagnosticKind::opener));
        found_at_ = wrong.begin;
        report(error_at({wrong.begin, wrong.end}, "expected '}'", wrong), std::move(notes));
    }
    bool made_up = false;
    std::vector<Placed> window = unwind();
    pending_.clear();
    for (size_t i = completion.size(); i-- > 0;) {
        int kind = completion[i].kind;
        made_up = made_up || !(closer(kind) || kind == k_.blb);
        pending_.push_front(Placed{kind, -1, at, at});
    }
    for (size_t i = window.size(); i-- > 0;) pending_.push_front(window[i]);
    pending_.push_back(wrong);
    if (made_up) result_.broken.push_back({at, at});
    quiet_until_ = std::numeric_limits<size_t>::max();
    return true;
}

}  // namespace recovery
