// The repairs themselves: the stream run through the tables, and at each
// error the cheapest edit that lets the parse go on (recovery.h says how).
// One class over several files: the run and its skips (recoverer.cpp), the
// single-token repairs and their messages (single_repair.cpp), the end of
// the input (end_of_input.cpp), what the messages say of the context
// (context_notes.cpp).
#ifndef SYSY_RECOVERER_H
#define SYSY_RECOVERER_H

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "lr_simulation.h"
#include "messages.h"
#include "recovery.h"

namespace recovery {

using sysy::Diagnostic;
using sysy::DiagnosticKind;
using sysy::Severity;

// How far recovery looks back (tokens before the one found wrong) and ahead
// (tokens after it that a repair must let through).
constexpr size_t look_back = 4;
constexpr size_t look_ahead = 4;
// An error this close (in tokens) after a repair is taken for its echo.
constexpr size_t echo_distance = 3;
// Tokens skipped at most at one place before recovery gives up there.
constexpr size_t skip_limit = 256;


enum class EditKind { insert, remove, replace, swap };

struct Edit {
    EditKind what = EditKind::insert;
    size_t at = 0;  // index into the window (its size: the token found wrong)
    int kind = 0;   // what is inserted or put in place
    int cost = 0;
};

class Recoverer {
public:
    Recoverer(const Tables& t, const std::vector<Token>& tokens, const sysy::SourceFile& source,
              const std::string& established, const Options& options)
        : t_(t), k_(t.kind), in_(tokens), source_(source), established_(established), options_(options) {
        for (size_t rule = 0; rule < t.r1.size(); ++rule)
            if (t.r1[rule] == t.statement && t.r2[rule] == 2) expression_statement_ = static_cast<int>(rule);
    }

    Result run();

private:
    const Tables& t_;
    const Tables::Kinds& k_;
    const std::vector<Token>& in_;
    const sysy::SourceFile& source_;
    const std::string& established_;
    const Options& options_;
    int expression_statement_ = -1;  // the rule "Stmt: Exp ';'"

    // Everything fed to the simulated stack, in order; the first `settled_`
    // of it are also on the settled stack, which lags behind by at most
    // look_back tokens so that a repair can go back that far.
    std::vector<Placed> stream_;
    size_t settled_ = 0;
    std::vector<Entry> stack_, settled_stack_;
    // Tokens to feed before in_[next_] (what a repair put in).
    std::deque<Placed> pending_;
    size_t next_ = 0;

    Result result_;
    unsigned reported_ = 0;
    size_t quiet_until_ = 0;     // errors before this place in stream_ are echoes
    uint32_t quiet_offset_ = 0;  // and so are those before this offset
    bool giving_up_ = false;
    size_t repairs_ = 0;
    uint32_t found_at_ = 0;  // the wrong token of the error being repaired

    Placed from_input(size_t i) const { return {in_[i].kind, static_cast<int32_t>(i), in_[i].begin, in_[i].end}; }
    std::vector<Placed> peek(size_t n) const {
        std::vector<Placed> ahead;
        for (size_t i = 0; i < pending_.size() && ahead.size() < n; ++i) ahead.push_back(pending_[i]);
        for (size_t i = next_; i < in_.size() && ahead.size() < n; ++i) ahead.push_back(from_input(i));
        return ahead;
    }
    bool take(Placed& token) {
        if (!pending_.empty()) {
            token = pending_.front();
            pending_.pop_front();
            return true;
        }
        if (next_ >= in_.size()) return false;
        token = from_input(next_++);
        return true;
    }
    void drop_input(size_t n) {
        for (; n > 0 && !pending_.empty(); --n) pending_.pop_front();
        next_ = std::min(in_.size(), next_ + n);
    }
    void settle_to(size_t count) {
        Vector settled(settled_stack_, &settled_low_);
        for (; settled_ < count; ++settled_) feed(t_, settled, stream_[settled_].kind, static_cast<uint32_t>(settled_));
    }
    // Back to the settled stack: the window goes back to the input.
    std::vector<Placed> unwind() {
        std::vector<Placed> window(stream_.begin() + static_cast<std::ptrdiff_t>(settled_), stream_.end());
        stream_.resize(settled_);
        sync_stack();
        return window;
    }
    // The stack back to the settled one. Below the least size either had
    // since they were last the same, they still are: only what lies above is
    // copied, so that a repair on a deep stack costs what it changes.
    void sync_stack() {
        size_t same = std::min({stack_low_, settled_low_, stack_.size(), settled_stack_.size()});
        stack_.resize(same);
        stack_.insert(stack_.end(), settled_stack_.begin() + static_cast<std::ptrdiff_t>(same), settled_stack_.end());
        stack_low_ = settled_low_ = stack_.size();
    }
    void cut_settled(size_t size) {
        settled_stack_.resize(size);
        settled_low_ = std::min(settled_low_, size);
    }
    size_t stack_low_ = 0, settled_low_ = 0;

    // How many tokens of `sequence` the parse takes from the first `size`
    // entries of `base` (SIZE_MAX: it accepts).
    // `depth`, if given, is the size of the stack where it stopped.
    // `pointless`, if given, counts the statements that do nothing (an
    // expression without a call, or nothing) which a ';' put in by the
    // repair ends or which hold the repair's place, `edited`: rarely what
    // the repair means to make.
    size_t trial(const std::vector<Placed>& sequence, const std::vector<Entry>& base, size_t size, size_t place,
                 size_t* depth = nullptr, size_t* pointless = nullptr, size_t edited = SIZE_MAX,
                 const Placed* after = nullptr) const {
        Overlay stack(base, size);
        auto at = [&](uint32_t g) -> const Placed& { return g < place ? stream_[g] : sequence[g - place]; };
        auto reduced = [&](int rule, uint32_t first, uint32_t end) {
            if (!pointless || t_.r1[rule] != t_.statement || first >= end) return;
            const Placed& last = at(end - 1);
            if (last.kind != k_.semicolon || (last.source >= 0 && !(first <= edited && edited < end))) return;
            if (rule == expression_statement_)
                for (uint32_t g = first; g + 2 < end; ++g)
                    if (at(g).kind == k_.identifier && at(g + 1).kind == k_.lb) return;
            if (rule == expression_statement_ || first + 1 == end) ++*pointless;
        };
        for (size_t i = 0; i < sequence.size(); ++i) {
            Step s = feed(t_, stack, sequence[i].kind, static_cast<uint32_t>(place + i), reduced);
            if (s == Step::accepted) return std::numeric_limits<size_t>::max();
            if (s == Step::error) {
                if (depth) *depth = stack.size();
                return i;
            }
        }
        if (depth) *depth = stack.size();
        // The token after, only for the reductions it calls for: a statement
        // the sequence ends is complete then.
        if (after) feed(t_, stack, after->kind, static_cast<uint32_t>(place + sequence.size()), reduced);
        return sequence.size();
    }

    void on_error(const Placed& wrong);
    bool try_habit(const Placed& wrong, bool report_it);
    bool try_single(const Placed& wrong, bool report_it, int only = -1, bool apply = true);
    bool complete_at_end(const Placed& wrong, bool report_it);
    bool try_skip(const Placed& wrong, bool report_it);
    // '&&', '||' or a comparison inside parentheses or another expression,
    // where SysY takes them only in a condition (logic_group.cpp).
    bool try_logic_group(const Placed& wrong, bool report_it);
    // Whether the text with `fix` applied parses on past it, from the
    // settled stack, up to the end of its statement on its line
    // (fixit_check.cpp); tokens looked at past the wrong one, at most.
    bool fix_holds(const sysy::FixIt& fix, const Placed& wrong) const;
    static constexpr size_t fix_reach = 64;

    void report(Diagnostic d, std::vector<Diagnostic> notes);
    Diagnostic error_at(SourceRange range, std::string message, const Placed& wrong) const;
    Diagnostic note_at(SourceRange range, std::string message, DiagnosticKind kind = DiagnosticKind::hint) const {
        Diagnostic d{kind, Severity::note};
        d.range = range;
        d.message = std::move(message);
        return d;
    }
    std::string describe(int kind, const Placed* token) const {
        std::string name = t_.names[static_cast<size_t>(kind)];
        std::string text = token && token->source >= 0 ? std::string(source_.text_of({token->begin, token->end})) : "";
        return messages::describe_token(name, text);
    }
    bool expression_start(int kind) const {
        return kind == k_.identifier || kind == k_.intconst || kind == k_.floatconst || kind == k_.string ||
               kind == k_.lb || kind == k_.add || kind == k_.sub || kind == k_.not_;
    }
    bool closer(int kind) const { return kind == k_.semicolon || kind == k_.rb || kind == k_.mrb || kind == k_.brb; }
    std::string after_what(const std::vector<Placed>& before) const;
    // The innermost '(' / '[' / '{' still open on `stack`.
    const Placed* opener(int kind, const Overlay& stack) const;
    void indentation_note(const Placed& opened, const Placed& wrong, std::vector<Diagnostic>& notes);
    // The '{' tokens an indentation note spoke of: each lost '}' is another.
    std::vector<size_t> noted_blocks_;
    int tab_ = 0;  // the columns of a tab, found at the first note
};

}  // namespace recovery

#endif
