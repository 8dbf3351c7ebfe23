// One token put in, taken out, replaced, or two swapped, a few tokens back
// at the most: the cheapest that lets the parse go on, and what it says.
#include <algorithm>

#include "recoverer.h"

namespace recovery {

// An echo (`report_it` false) is mended the plain way: no swaps, no
// preferences that take tokens out one at a time, so that a run of echoes
// (a thousand '1 1 1 ...') ends in a few repairs, not one per token.
// `only`, if given, is the one repair to consider: that token put in before
// the wrong one; `apply` false reports the repair without making it.
bool Recoverer::try_single(const Placed& wrong, bool report_it, int only, bool apply) {
    if (only < 0 && apply && try_logic_group(wrong, report_it)) return true;
    std::vector<Placed> window(stream_.begin() + static_cast<std::ptrdiff_t>(settled_), stream_.end());
    std::vector<Placed> ahead = peek(look_ahead);
    const std::vector<Placed> beyond = peek(look_ahead + 1);
    const bool at_end = wrong.kind == k_.end;
    struct Candidate {
        Edit edit;
        size_t reach;
    };
    std::vector<Candidate> found;
    // How far a repair lets the parse go; at the end of the file, where
    // more than one token may be missing, a repair that leaves less open
    // (a smaller stack) goes further.
    size_t best_reach = 0;
    // The window, the wrong token and what follows, as one sequence; an
    // edit at `at` changes it there (a swap exchanges `at` and the next).
    const size_t w = window.size();
    std::vector<Placed> all(window);
    all.push_back(wrong);
    all.insert(all.end(), ahead.begin(), ahead.end());
    auto edited_sequence = [&](const Edit& edit) {
        std::vector<Placed> sequence(all);
        auto at = sequence.begin() + static_cast<std::ptrdiff_t>(edit.at);
        if (edit.what == EditKind::insert) sequence.insert(at, Placed{edit.kind, -1, 0, 0});
        else if (edit.what == EditKind::replace) *at = Placed{edit.kind, -1, 0, 0};
        else if (edit.what == EditKind::remove) sequence.erase(at);
        else std::iter_swap(at, at + 1);
        return sequence;
    };
    auto consider = [&](const Edit& edit) {
        std::vector<Placed> sequence = edited_sequence(edit);
        // Where the parse must get past: the wrong token's place, or both
        // tokens of a swap.
        size_t wrong_index = edit.what == EditKind::insert ? w + 1
                           : edit.what == EditKind::remove ? (edit.at < w ? w - 1 : w)
                           : edit.what == EditKind::swap ? std::max(w, edit.at + 1)
                           : w;
        size_t need = sequence.size();  // all of it: the window, the wrong token (unless removed), what follows
        size_t depth = 0, pointless = 0;
        // The place the edit holds in the edited sequence: what it put in,
        // or the token after what it took out.
        size_t edited = settled_ + edit.at + (edit.what == EditKind::swap);
        size_t reach = trial(sequence, settled_stack_, settled_stack_.size(), settled_, &depth, &pointless, edited,
                             beyond.size() > look_ahead ? &beyond.back() : nullptr);
        if (reach == std::numeric_limits<size_t>::max()) reach = need;
        reach = std::min(reach, need);
        // Taken up to the end of the input, past the wrong token: what is
        // still missing there is put in at the end.
        if (reach < need && sequence[reach].kind == k_.end &&
            (reach > wrong_index || (edit.what == EditKind::remove && reach == wrong_index)))
            reach = need;
        if (at_end) {
            if (reach < need && (reach < wrong_index || edit.what != EditKind::insert)) return;
            // Ranked by what is left open; finishing ranks first.
            reach = reach == need ? std::numeric_limits<size_t>::max() / 2 : std::numeric_limits<size_t>::max() / 4 - depth;
        } else if (reach <= wrong_index) {
            return;  // it fails where it failed
        } else {
            // Counted from the wrong token on, so that edits further back,
            // which replay more of the window, are not ahead for that.
            reach = reach == need ? std::numeric_limits<size_t>::max() / 2 : reach - wrong_index;
        }
        Edit costed = edit;
        // A ';' lost at the end of a line is what it looks like, even where
        // the statement it ends does nothing.
        const bool line_end = edit.what == EditKind::insert && edit.kind == k_.semicolon && edit.at > 0 &&
                              edit.at < all.size() && all[edit.at].source >= 0 && all[edit.at - 1].source >= 0 &&
                              source_.position(all[edit.at - 1].end).line < source_.position(all[edit.at].begin).line;
        if (report_it && !line_end) costed.cost += 6 * static_cast<int>(pointless);
        if (reach > best_reach) {
            best_reach = reach;
            found.clear();
        }
        if (reach == best_reach) found.push_back({costed, reach});
    };
    auto text_of = [&](const Placed& p) { return p.source >= 0 ? source_.text_of({p.begin, p.end}) : std::string_view(); };
    auto value = [&](int kind) {
        return kind == k_.identifier || kind == k_.intconst || kind == k_.floatconst || kind == k_.string;
    };
    if (only >= 0) consider({EditKind::insert, w, only, 0});
    // The stack before `at`: an edit whose first token there is an error
    // fails where it stands, which a look at that one token tells without
    // replaying the whole sequence.
    Overlay prefix(settled_stack_, settled_stack_.size());
    auto takes = [&](int kind) {
        Overlay probe(prefix);
        return feed(t_, probe, kind, 0) != Step::error;
    };
    for (size_t at = only >= 0 ? w + 1 : 0; at <= w; ++at) {
        if (at > 0) feed(t_, prefix, all[at - 1].kind, 0);
        int back = static_cast<int>(w - at) * 2;
        for (int kind = 3; kind < t_.ntokens; ++kind) {
            if (kind == k_.end || !takes(kind)) continue;
            int cost = kind == k_.semicolon || kind == k_.rb || kind == k_.mrb ? 1 : kind == k_.brb ? 2
                     : expression_start(kind) || kind == k_.comma || kind == k_.assign ? 4 : 5;
            consider({EditKind::insert, at, kind, cost + back});
            if (!(at == w && at_end)) {
                // Putting something in a bracket's place: dearer still.
                int replaced = all[at].kind;
                bool structure = closer(replaced) || replaced == k_.lb || replaced == k_.mlb || replaced == k_.blb;
                consider({EditKind::replace, at, kind, cost + 2 + (structure ? 3 : 0) + back});
            }
        }
        if (at == w && at_end) continue;
        const Placed& here = all[at];
        // Taking out a bracket, a ';' or a ',' undoes structure: rarely what
        // is wrong, dearer than putting in what is missing. A token written
        // twice over is the cheapest to take out.
        const Placed* previous = at > 0 ? &all[at - 1] : (settled_ > 0 ? &stream_[settled_ - 1] : nullptr);
        bool repeated = report_it && previous && previous->source >= 0 && here.source >= 0 && previous->kind == here.kind &&
                        here.kind != k_.comma &&
                        text_of(*previous) == text_of(here) &&
                        source_.position(previous->begin).line == source_.position(here.begin).line;
        bool structure = closer(here.kind) || here.kind == k_.lb || here.kind == k_.mlb || here.kind == k_.blb ||
                         here.kind == k_.comma;
        // Two tokens the wrong way round (before a deletion at the same cost:
        // it keeps every token).
        if (at + 1 < all.size() && !takes(all[at + 1].kind)) continue;  // neither a swap nor taking it out helps
        // Never across a statement's end or a line: a token moved over a ';',
        // '{' or '}', or onto another line, mends nothing a person wrote.
        auto ends_statement = [&](int kind) { return kind == k_.semicolon || kind == k_.blb || kind == k_.brb; };
        // But a head's ')' written after the body's '{' (`main({)`), or a
        // ')' or ']' after its statement's ';' (`f(a;)`), moves no token of
        // one statement into another.
        auto braced_head = [&](size_t i) {
            int first = all[i].kind, second = all[i + 1].kind;
            return (first == k_.blb && second == k_.rb) ||
                   (first == k_.semicolon && (second == k_.rb || second == k_.mrb));
        };
        if (report_it && at + 1 < all.size() && all[at + 1].kind != k_.end && all[at + 1].kind != here.kind &&
            here.source >= 0 && all[at + 1].source >= 0 &&
            source_.position(here.begin).line == source_.position(all[at + 1].end).line &&
            ((!ends_statement(here.kind) && !ends_statement(all[at + 1].kind)) || braced_head(at)))
            consider({EditKind::swap, at, 0, 3 + back});
        consider({EditKind::remove, at, 0, (repeated ? 0 : structure ? 5 : 3) + back});
    }
    if (found.empty()) return false;
    // A repair must let the parse go on past the wrong token and a few more,
    // or to the end; else the tokens are skipped.
    // It must take the wrong token and the next (or reach the end), else
    // tokens are skipped.
    if (!at_end && best_reach != std::numeric_limits<size_t>::max() / 2 && best_reach < std::min<size_t>(ahead.size() + 1, 2))
        return false;
    // The cheapest; at equal cost the one nearest the wrong token.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.edit.cost != b.edit.cost ? a.edit.cost < b.edit.cost : a.edit.at > b.edit.at;
    });
    const Edit edit = found.front().edit;
    std::vector<int> working;
    for (const Candidate& c : found)
        if (c.edit.cost == edit.cost && c.edit.at == edit.at && c.edit.what == edit.what) working.push_back(c.edit.kind);

    // The message, from the stack as it stands before the wrong token.
    Diagnostic d;
    std::vector<Diagnostic> notes;
    const Placed& target = edit.at < window.size() ? window[edit.at] : wrong;
    const Placed* before = edit.at > 0 ? &window[edit.at - 1] : (settled_ > 0 ? &stream_[settled_ - 1] : nullptr);
    uint32_t after_before = before ? before->end : target.begin;
    if (report_it) {
        Overlay at_edit(settled_stack_, settled_stack_.size());
        for (size_t i = 0; i < edit.at; ++i) feed(t_, at_edit, window[i].kind, static_cast<uint32_t>(settled_ + i));
        // The opener an inserted closer matches is open once the
        // reductions before it are done.
        reduce_for(t_, at_edit, edit.what == EditKind::remove || edit.what == EditKind::swap ? target.kind : edit.kind);
        bool one = working.size() == 1 || closer(edit.kind);
        // Several ways to begin an expression: an expression is missing.
        size_t starts = 0;
        for (int kind : working) starts += expression_start(kind);
        bool operand = std::find(working.begin(), working.end(), k_.intconst) != working.end();
        bool expression = edit.what == EditKind::insert && !one && starts == working.size() && operand;
        // '&&', '||' or a comparison where only an arithmetic operator can
        // stand: that is the problem, said in a note.
        bool logic = wrong.kind == k_.and_ || wrong.kind == k_.or_ || wrong.kind == k_.lt || wrong.kind == k_.gt ||
                     wrong.kind == k_.le || wrong.kind == k_.ge || wrong.kind == k_.equ || wrong.kind == k_.ne;
        if (logic) {
            std::vector<Placed> instead = window;
            instead.push_back({k_.add, -1, 0, 0});
            instead.insert(instead.end(), ahead.begin(), ahead.end());
            size_t reach = trial(instead, settled_stack_, settled_stack_.size(), settled_);
            logic = reach == std::numeric_limits<size_t>::max() || reach >= instead.size();
        }
        std::string spelled = describe(edit.kind, nullptr);
        // Only operators that join two operands would do: one is missing
        // between the token before and the target.
        auto joins = [&](int kind) {
            return kind == k_.add || kind == k_.sub || kind == k_.mul || kind == k_.div || kind == k_.mod ||
                   kind == k_.lt || kind == k_.gt || kind == k_.le || kind == k_.ge || kind == k_.equ ||
                   kind == k_.ne || kind == k_.and_ || kind == k_.or_;
        };
        bool operators = edit.what == EditKind::insert && working.size() > 1 &&
                         std::all_of(working.begin(), working.end(), joins);
        const std::string before_name = before ? t_.names[static_cast<size_t>(before->kind)] : "";
        if (edit.what == EditKind::swap) {
            const Placed& next = all[edit.at + 1];
            d = error_at({target.begin, next.end},
                         "expected " + describe(next.kind, &next) + " before " + describe(target.kind, &target) +
                             ", not after it",
                         target);
            d.fixits.push_back({{target.begin, next.end},
                                std::string(text_of(next)) + std::string(source_.text_of({target.end, next.begin})) +
                                    std::string(text_of(target))});
        } else if (operators) {
            d = error_at({target.begin, target.end}, "expected an operator before " + describe(target.kind, &target), target);
        } else if (logic) {
            d = error_at({wrong.begin, wrong.end}, "", wrong);
            d.message = messages::syntax_error(d.unexpected, source_.text_of({wrong.begin, wrong.end}), d.expected);
            notes.push_back(note_at({wrong.begin, wrong.end}, sysy::format_message(DiagnosticKind::hint)));
        } else if (edit.what == EditKind::insert && one && edit.kind == k_.brb) {
            // Found on a later line, a '}' lost at the end of the block is
            // said there, after the token before it, as a lost ';' is.
            SourceRange where{wrong.begin, wrong.end};
            if (!at_end && before && source_.position(before->end).line < source_.position(target.begin).line)
                where = {after_before, after_before};
            d = error_at(where, "expected '}'", wrong);
            if (const Placed* open = opener(k_.blb, at_edit)) {
                notes.push_back(note_at({open->begin, open->end}, sysy::format_message(DiagnosticKind::opener, {"{"}), DiagnosticKind::opener));
                indentation_note(*open, wrong, notes);
            }
        } else if (edit.what == EditKind::insert && one && edit.kind == k_.blb && (before_name == "RB" || before_name == "ELSE")) {
            // A body's '{' lost: said after the head, as a lost ';' is.
            d = error_at({after_before, after_before}, "expected '{'", target);
            d.fixits.push_back({{after_before, after_before}, "{"});
        } else if (edit.what == EditKind::insert && one && closer(edit.kind)) {
            // The statement's tokens so far (a tail of the stream: copying
            // all of it for each error would cost as much as the file).
            const size_t tail = std::min<size_t>(settled_, 4096);
            std::vector<Placed> prior(stream_.begin() + static_cast<std::ptrdiff_t>(settled_ - tail),
                                      stream_.begin() + static_cast<std::ptrdiff_t>(settled_));
            prior.insert(prior.end(), window.begin(), window.begin() + static_cast<std::ptrdiff_t>(edit.at));
            std::string message = "expected " + spelled;
            if (edit.kind == k_.semicolon) message += " " + after_what(prior);
            d = error_at({after_before, after_before}, message, target);
            d.fixits.push_back({{after_before, after_before}, edit.kind == k_.semicolon ? ";" : edit.kind == k_.rb ? ")" : "]"});
            int open_kind = edit.kind == k_.rb ? k_.lb : edit.kind == k_.mrb ? k_.mlb : -1;
            if (open_kind >= 0)
                if (const Placed* open = opener(open_kind, at_edit))
                    notes.push_back(note_at({open->begin, open->end},
                                            sysy::format_message(DiagnosticKind::opener, {open_kind == k_.lb ? "(" : "["}),
                                            DiagnosticKind::opener));
        } else if (edit.what == EditKind::insert && one) {
            // A value is an expression; a '(' or an operator is itself.
            std::string what = value(edit.kind) ? "expression" : spelled;
            if (edit.kind == k_.lb && (before_name == "IF" || before_name == "WHILE"))
                what += " after " + describe(before->kind, before);
            // An identifier alone, where no expression could stand, is a name.
            if (edit.kind == k_.identifier) {
                bool expression_here = false;
                for (int kind : working)
                    if (kind == k_.intconst) expression_here = true;
                what = expression_here ? "expression" : "identifier";
            }
            d = error_at({target.begin, target.end}, "expected " + what, target);
        } else if (edit.what == EditKind::remove) {
            d = error_at({target.begin, target.end}, "extraneous " + describe(target.kind, &target), target);
            d.fixits.push_back({{target.begin, target.end}, ""});
        } else if (edit.what == EditKind::replace && one) {
            d = error_at({target.begin, target.end},
                         "unexpected " + describe(target.kind, &target) + ", expected " +
                             (expression_start(edit.kind) && edit.kind != k_.identifier ? std::string("an expression") : spelled),
                         target);
            if (closer(edit.kind) || edit.kind == k_.comma || edit.kind == k_.assign)
                d.fixits.push_back({{target.begin, target.end}, t_.names[static_cast<size_t>(edit.kind)] == "SEMICOLON" ? ";" : ""});
            if (!d.fixits.empty() && d.fixits.back().replacement.empty()) d.fixits.clear();
        } else if (expression) {
            d = error_at({target.begin, target.end}, "expected expression", target);
        } else if (edit.what == EditKind::insert && working.size() <= 3) {
            // A few tokens would do there: those.
            std::string message = "expected ";
            for (size_t i = 0; i < working.size(); ++i)
                message += (i == 0 ? "" : i + 1 == working.size() ? " or " : ", ") + describe(working[i], nullptr);
            d = error_at({target.begin, target.end}, message + " before " + describe(target.kind, &target), target);
        } else {
            // Several repairs would do: what could stand there.
            d = error_at({target.begin, target.end}, "", target);
            d.message = messages::syntax_error(d.unexpected, source_.text_of({target.begin, target.end}), d.expected);
        }
    }

    // Offered only where it mends, said as checked.
    if (report_it && !d.fixits.empty()) {
        if (d.fixits.size() == 1 && fix_holds(d.fixits.front(), wrong)) d.fixits.front().verified = options_.scan != nullptr;
        else d.fixits.clear();
    }
    if (!apply) {
        if (report_it) report(std::move(d), std::move(notes));
        return true;
    }
    // Apply: the window and the wrong token (and the token after it, which
    // a swap there takes) go back to the input, edited.
    const bool takes_next = edit.what == EditKind::swap && edit.at == w;
    std::vector<Placed> edited(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(w + 1 + takes_next));
    auto place = edited.begin() + static_cast<std::ptrdiff_t>(edit.at);
    if (edit.what == EditKind::insert) {
        uint32_t at = edit.at > 0 ? edited[edit.at - 1].end : after_before;
        edited.insert(place, Placed{edit.kind, -1, at, at});
    } else if (edit.what == EditKind::replace) {
        *place = Placed{edit.kind, -1, place->begin, place->begin};
    } else if (edit.what == EditKind::remove) {
        edited.erase(place);
    } else {
        // Each keeps its text; the places stay in order.
        std::swap(place->kind, (place + 1)->kind);
        std::swap(place->source, (place + 1)->source);
    }
    if (takes_next) drop_input(1);
    unwind();
    for (size_t i = edited.size(); i-- > 0;) pending_.push_front(edited[i]);
    // What was made up or taken out: the item there is not the file's.
    bool harmless = (edit.what == EditKind::insert && (closer(edit.kind) || edit.kind == k_.blb)) ||
                    edit.what == EditKind::remove;
    if (!harmless) result_.broken.push_back({target.begin, target.end});
    quiet_until_ = stream_.size() + edited.size() + echo_distance;
    if (report_it) report(std::move(d), std::move(notes));
    return true;
}

}  // namespace recovery
