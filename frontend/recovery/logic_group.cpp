// '&&', '||' and comparisons stand in SysY only directly in the condition of
// an 'if' or 'while'. Written inside parentheses (`if ((a > 0 || b > 0) &&
// c)`) or in another expression, the first of them is the error; the others
// of the same group are the same mistake. Where the parse goes on with each
// of them taken for an arithmetic operator up to the end of the group (the
// bracket that closes it and what an operator joins to it, or the end of
// the statement), that is the repair:
// one error with its note for the construct, not one per operator.
#include "recoverer.h"

namespace recovery {

bool Recoverer::try_logic_group(const Placed& wrong, bool report_it) {
    auto logic = [&](int kind) {
        return kind == k_.and_ || kind == k_.or_ || kind == k_.lt || kind == k_.gt || kind == k_.le ||
               kind == k_.ge || kind == k_.equ || kind == k_.ne;
    };
    if (!logic(wrong.kind) || stream_.empty()) return false;
    // Standing between two operands, as an operator: after one that ends.
    const int before = stream_.back().kind;
    if (!(before == k_.identifier || before == k_.intconst || before == k_.floatconst || before == k_.rb ||
          before == k_.mrb))
        return false;
    std::vector<Placed> window(stream_.begin() + static_cast<std::ptrdiff_t>(settled_), stream_.end());
    const std::vector<Placed> ahead = peek(fix_reach);
    // The group: from the wrong token to the bracket that closes the one it
    // stands in, or to a ';', '{' or '}' outside any bracket opened in it;
    // and on past that bracket where an operator joins it to more (`(a &&
    // b) || (c && d)`: one expression, one mistake).
    auto joins = [&](int kind) {
        return logic(kind) || kind == k_.add || kind == k_.sub || kind == k_.mul || kind == k_.div || kind == k_.mod;
    };
    std::vector<Placed> edited{Placed{k_.add, -1, wrong.begin, wrong.begin}};
    size_t taken = 0;  // tokens of `ahead` in the group
    bool closed = false;
    for (int depth = 0; taken < ahead.size() && !closed; ++taken) {
        const Placed& p = ahead[taken];
        if (p.kind == k_.end) break;
        if (p.kind == k_.lb || p.kind == k_.mlb) ++depth;
        if ((p.kind == k_.rb || p.kind == k_.mrb) && --depth < 0) {
            closed = !(taken + 1 < ahead.size() && joins(ahead[taken + 1].kind));
            depth = 0;
        }
        if (depth == 0 && (p.kind == k_.semicolon || p.kind == k_.blb || p.kind == k_.brb)) closed = true;
        edited.push_back(logic(p.kind) ? Placed{k_.add, -1, p.begin, p.begin} : p);
    }
    if (!closed) return false;
    // It must go on past the group, a few tokens more (or to the end).
    std::vector<Placed> sequence(window);
    sequence.insert(sequence.end(), edited.begin(), edited.end());
    for (size_t i = taken; i < ahead.size() && i < taken + look_ahead; ++i) sequence.push_back(ahead[i]);
    size_t reach = trial(sequence, settled_stack_, settled_stack_.size(), settled_);
    if (reach != std::numeric_limits<size_t>::max() && reach < sequence.size() && sequence[reach].kind != k_.end)
        return false;
    Diagnostic d = error_at({wrong.begin, wrong.end}, "", wrong);
    d.message = messages::syntax_error(d.unexpected, source_.text_of({wrong.begin, wrong.end}), d.expected);
    std::vector<Diagnostic> notes{note_at({wrong.begin, wrong.end}, sysy::format_message(DiagnosticKind::hint))};
    // Applied: the window and the group go back to the input, edited; the
    // item is not the program's as written.
    drop_input(taken);
    unwind();
    for (size_t i = edited.size(); i-- > 0;) pending_.push_front(edited[i]);
    for (size_t i = window.size(); i-- > 0;) pending_.push_front(window[i]);
    result_.broken.push_back({wrong.begin, wrong.end});
    quiet_until_ = stream_.size() + window.size() + edited.size() + echo_distance;
    if (report_it) report(std::move(d), std::move(notes));
    return true;
}

}  // namespace recovery
