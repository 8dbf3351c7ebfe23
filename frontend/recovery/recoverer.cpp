#include "recoverer.h"

#include <algorithm>

#include "habits.h"

namespace recovery {

Diagnostic Recoverer::error_at(SourceRange range, std::string message, const Placed& wrong) const {
    Diagnostic d{DiagnosticKind::syntax_error};
    d.range = range;
    d.message = std::move(message);
    d.unexpected = t_.names[static_cast<size_t>(wrong.kind)];
    Overlay stack(stack_, stack_.size());
    for (int kind : t_.expected(reduce_for(t_, stack, wrong.kind))) d.expected.push_back(t_.names[static_cast<size_t>(kind)]);
    return d;
}

void Recoverer::report(Diagnostic d, std::vector<Diagnostic> notes) {
    if (result_.diagnostics.empty()) d.established = established_;
    ++reported_;
    for (auto& note : notes) d.notes.push_back(std::move(note));
    result_.diagnostics.push_back(std::move(d));
    result_.found_at.push_back(found_at_);
}

Result Recoverer::run() {
    stack_.push_back({0, 0});
    settled_stack_ = stack_;
    stack_low_ = settled_low_ = 1;
    Placed token;
    size_t guard = 0, limit = 64 * (in_.size() + 16);
    while (take(token)) {
        if (++guard > limit) break;  // cannot happen: every repair moves on
        Vector stack(stack_, &stack_low_);
        Step s = feed(t_, stack, token.kind, static_cast<uint32_t>(stream_.size()));
        if (s != Step::error) {
            stream_.push_back(token);
            if (s == Step::accepted) {
                result_.tokens = std::move(stream_);
                break;
            }
            // An error past the end of a statement is not the repair's echo.
            if (token.kind == k_.semicolon || token.kind == k_.brb || token.kind == k_.blb)
                quiet_until_ = std::min(quiet_until_, stream_.size() + 1);
            if (stream_.size() - settled_ > look_back) settle_to(stream_.size() - look_back);
            continue;
        }
        on_error(token);
        if (!result_.tokens.empty() || (giving_up_ && repairs_ > 4 * (stack_.size() + 16))) break;
    }
    // The stream as repaired must parse from the start (a repair that skips
    // back through the settled stack is checked here).
    if (!result_.tokens.empty()) {
        std::vector<Entry> fresh{{0, 0}};
        Vector stack(fresh);
        bool accepted = false;
        for (size_t i = 0; i < result_.tokens.size() && !accepted; ++i) {
            Step s = feed(t_, stack, result_.tokens[i].kind, static_cast<uint32_t>(i));
            if (s == Step::error) break;
            accepted = s == Step::accepted;
        }
        if (!accepted) result_.tokens.clear();
    }
    return result_;
}

void Recoverer::on_error(const Placed& wrong) {
    ++repairs_;
    found_at_ = wrong.begin;
    bool echo = stream_.size() < quiet_until_ || wrong.begin < quiet_offset_ || giving_up_;
    if (!echo && options_.error_limit != 0 && reported_ >= options_.error_limit) {
        // Stop here, as clang does past its error limit: the rest is left
        // out, and the items still open are closed with what they need.
        giving_up_ = true;
        result_.stopped = true;
        result_.broken.push_back({wrong.begin, static_cast<uint32_t>(source_.text().size())});
        unwind();
        pending_.clear();
        next_ = in_.size() - 1;  // END
        return;
    }
    if (!giving_up_ && try_habit(wrong, !echo)) return;
    if (wrong.kind == k_.end) {
        if (complete_at_end(wrong, !echo)) return;
    } else if (try_single(wrong, !echo)) {
        return;
    }
    if (!giving_up_ && try_skip(wrong, !echo)) return;
    // Nothing lets the parse go on here: the file keeps no tree.
    if (!echo) {
        Diagnostic d = error_at({wrong.begin, wrong.end}, "", wrong);
        d.message = messages::syntax_error(d.unexpected, source_.text_of({wrong.begin, wrong.end}), d.expected);
        report(std::move(d), {});
    }
    pending_.clear();
    next_ = in_.size();
}

bool Recoverer::try_habit(const Placed& wrong, bool report_it) {
    // The context: the window and a few settled tokens before it, the wrong
    // token, and what follows.
    const size_t window = stream_.size() - settled_;
    const size_t back = std::min(stream_.size(), window + 32);
    std::vector<Placed> context(stream_.end() - static_cast<std::ptrdiff_t>(back), stream_.end());
    const size_t w = context.size();
    context.push_back(wrong);
    for (const Placed& p : peek(128)) context.push_back(p);
    std::optional<Habit> habit = find_habit(context, w, source_, k_);
    if (!habit) return false;
    Diagnostic said = error_at(habit->range, habit->message, wrong);
    said.fixits = habit->fixits;
    // Offered only where it mends, as a repair's: one fix-it is checked by
    // scanning and parsing again (one of several edits stays unchecked,
    // offered but not preferred).
    if (report_it && said.fixits.size() == 1) {
        if (fix_holds(said.fixits.front(), wrong)) said.fixits.front().verified = options_.scan != nullptr;
        else said.fixits.clear();
    }
    size_t base = w - window;  // the context index where feeding starts again
    if (habit->remove_from < base) {
        // The tokens to take out begin in the settled part: pop the stack
        // entries from the one that begins there, which must exist.
        uint32_t first_place = static_cast<uint32_t>(stream_.size() - w + habit->remove_from);
        size_t d = 1;
        while (d < settled_stack_.size() && settled_stack_[d].first < first_place) ++d;
        if (d >= settled_stack_.size() || settled_stack_[d].first != first_place) {
            // No such entry: say what the habit is, repair as usual.
            if (!try_single(wrong, false)) return false;
            if (report_it && !habit->said_by_scanner) report(std::move(said), {});
            return true;
        }
        cut_settled(d);
        settled_ = first_place;
        stream_.resize(first_place);
        sync_stack();
        base = habit->remove_from;
    } else {
        unwind();
    }
    const size_t end = std::min(context.size(), std::max(habit->remove_to, w + 1));
    std::vector<Placed> edited;
    for (size_t i = base; i < end; ++i) {
        if (i >= habit->remove_from && i < habit->remove_to) {
            if (habit->replace_with >= 0 && i == habit->remove_from)
                edited.push_back({habit->replace_with, -1, context[i].begin, context[i].begin});
            continue;
        }
        edited.push_back(context[i]);
    }
    drop_input(end - (w + 1));
    for (size_t i = edited.size(); i-- > 0;) pending_.push_front(edited[i]);
    uint32_t broken_begin = context[habit->remove_from].begin;
    uint32_t broken_end = habit->remove_to > habit->remove_from ? context[habit->remove_to - 1].end : broken_begin;
    if (habit->left_out.end > habit->left_out.begin) {
        // What follows the text taken out (an inner function's body) is the
        // item to leave out.
        result_.left_out.push_back(habit->left_out);
        const Placed& next = context[std::min(habit->remove_to, context.size() - 1)];
        broken_begin = broken_end = next.begin;
        ++broken_end;
    }
    result_.broken.push_back({broken_begin, std::max(broken_begin, broken_end)});
    if (habit->explains.end > habit->explains.begin) result_.explained.push_back(habit->explains);
    quiet_until_ = stream_.size() + edited.size() + echo_distance;
    quiet_offset_ = std::max(quiet_offset_, habit->quiet_until);
    if (report_it && !habit->said_by_scanner) report(std::move(said), {});
    return true;
}

bool Recoverer::try_skip(const Placed& wrong, bool report_it) {
    // Take the window onto the settled stack, then look for the fewest tokens
    // to take out: some of the input from the wrong token on, and the tokens
    // of the topmost entries of the stack.
    settle_to(stream_.size());
    std::vector<Placed> input{wrong};
    for (const Placed& p : peek(skip_limit + look_ahead)) input.push_back(p);
    size_t best_cost = std::numeric_limits<size_t>::max(), best_skip = 0, best_depth = 0;
    const size_t size = settled_stack_.size();
    for (size_t skip = 0; skip < input.size() && skip <= skip_limit && skip < best_cost; ++skip) {
        std::vector<Placed> rest(input.begin() + static_cast<std::ptrdiff_t>(skip),
                                 input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), skip + look_ahead + 1)));
        size_t need = rest.size();
        int kind = rest.front().kind;
        for (size_t depth = size; depth >= 1; --depth) {
            size_t popped = depth == size ? 0 : stream_.size() - settled_stack_[depth].first;
            if (skip == 0 && depth == size) continue;
            if (skip + popped >= best_cost) break;
            int state = settled_stack_[depth - 1].state;
            int n = t_.pact[state];
            bool acts = n != t_.pact_ninf && n + kind >= 0 && n + kind <= t_.last && t_.check[n + kind] == kind;
            if (!acts && t_.defact[state] == 0) continue;
            size_t reach = trial(rest, settled_stack_, depth, settled_);
            // Up to the end of the input will do: what is missing there is
            // put in at the end.
            if (reach == std::numeric_limits<size_t>::max() || reach >= need || rest[reach].kind == k_.end) {
                best_cost = skip + popped;
                best_skip = skip;
                best_depth = depth;
                break;
            }
        }
    }
    if (best_cost == std::numeric_limits<size_t>::max()) return false;
    uint32_t first_place = best_depth == size ? static_cast<uint32_t>(stream_.size()) : settled_stack_[best_depth].first;
    uint32_t broken_begin = first_place < stream_.size() ? stream_[first_place].begin : wrong.begin;
    uint32_t broken_end = best_skip > 0 ? input[best_skip - 1].end : (stream_.empty() ? wrong.begin : stream_.back().end);
    if (report_it) {
        Diagnostic d = error_at({wrong.begin, wrong.end}, "", wrong);
        d.message = messages::syntax_error(d.unexpected, source_.text_of({wrong.begin, wrong.end}), d.expected);
        report(std::move(d), {});
    }
    cut_settled(best_depth);
    stream_.resize(first_place);
    settled_ = first_place;
    sync_stack();
    // The wrong token was taken; skip the rest.
    if (best_skip == 0) pending_.push_front(wrong);
    else drop_input(best_skip - 1);
    result_.broken.push_back({broken_begin, std::max(broken_begin, broken_end)});
    quiet_until_ = stream_.size() + echo_distance;
    return true;
}


Result recover(const Tables& tables, const std::vector<Token>& tokens, const sysy::SourceFile& source,
               const std::string& established, const Options& options) {
    if (tokens.empty()) return {};
    Recoverer recoverer(tables, tokens, source, established, options);
    return recoverer.run();
}

}  // namespace recovery

