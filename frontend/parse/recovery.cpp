#include "recovery.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "habits.h"
#include "messages.h"

namespace recovery {

std::vector<int> Tables::expected(int state) const {
    std::vector<int> tokens;
    int n = pact[state];
    if (n == pact_ninf) return tokens;
    int begin = n < 0 ? -n : 0;
    int end = std::min(last - n + 1, ntokens);
    for (int x = begin; x < end; ++x)
        if (check[x + n] == x && x != kind.error && table[x + n] != table_ninf) tokens.push_back(x);
    return tokens;
}

namespace {

using sysy::Diagnostic;
using sysy::DiagnosticKind;
using sysy::Severity;


// A state on the simulated stack, and the place in the stream of the first
// token its symbol covers.
struct Entry {
    int state;
    uint32_t first;
};

// A trial's stack: pops reach down into a stack it does not change.
class Overlay {
public:
    Overlay(const std::vector<Entry>& base, size_t size) : base_(&base), size_(size) {}
    size_t size() const { return size_ + own_.size(); }
    const Entry& top() const { return own_.empty() ? (*base_)[size_ - 1] : own_.back(); }
    // The entry `n` below the top (0: the top).
    const Entry& below(size_t n) const {
        return n < own_.size() ? own_[own_.size() - 1 - n] : (*base_)[size_ - 1 - (n - own_.size())];
    }
    void pop(size_t n) {
        size_t own = std::min(n, own_.size());
        own_.resize(own_.size() - own);
        size_ -= n - own;
    }
    void push(Entry e) { own_.push_back(e); }

private:
    const std::vector<Entry>* base_;
    size_t size_;
    std::vector<Entry> own_;
};

// A stack of its own; `low`, if given, keeps the least size it had.
class Vector {
public:
    explicit Vector(std::vector<Entry>& v, size_t* low = nullptr) : v_(v), low_(low) {}
    size_t size() const { return v_.size(); }
    const Entry& top() const { return v_.back(); }
    const Entry& below(size_t n) const { return v_[v_.size() - 1 - n]; }
    void pop(size_t n) {
        v_.resize(v_.size() - n);
        if (low_) *low_ = std::min(*low_, v_.size());
    }
    void push(Entry e) { v_.push_back(e); }

private:
    std::vector<Entry>& v_;
    size_t* low_;
};

enum class Step { shifted, error, accepted };

// One token through the tables, as the generated parser takes it: the
// reductions it calls for, then its shift, or an error.
struct Unobserved {
    void operator()(int, uint32_t, uint32_t) const {}
};

// `reduced(rule, first, place)` hears of each reduction: the rule, the
// place of the first token it covers, that of the token fed.
// What the tables say to do in `state` on the token `kind`.
struct Action {
    enum { shift, reduce, error } what;
    int value;  // the state shifted to, or the rule reduced by
};
inline Action action_of(const Tables& t, int state, int kind) {
    int n = t.pact[state];
    if (n != t.pact_ninf && n + kind >= 0 && n + kind <= t.last && t.check[n + kind] == kind) {
        int action = t.table[n + kind];
        if (action > 0) return {Action::shift, action};
        if (action == t.table_ninf) return {Action::error, 0};
        return {Action::reduce, -action};
    }
    int rule = t.defact[state];
    if (rule == 0) return {Action::error, 0};
    return {Action::reduce, rule};
}

// The state reached from `below` once a rule has reduced to `symbol`.
inline int goto_state(const Tables& t, int below, int symbol) {
    int g = t.pgoto[symbol - t.ntokens] + below;
    return g >= 0 && g <= t.last && t.check[g] == below ? t.table[g] : t.defgoto[symbol - t.ntokens];
}

template <class Stack, class Observer = Unobserved>
Step feed(const Tables& t, Stack& stack, int kind, uint32_t place, const Observer& reduced = {}) {
    for (;;) {
        Action action = action_of(t, stack.top().state, kind);
        if (action.what == Action::shift) {
            stack.push({action.value, place});
            // END stands only at the end of the start rule, whose action accepts.
            return kind == t.kind.end ? Step::accepted : Step::shifted;
        }
        if (action.what == Action::error) return Step::error;
        int rule = action.value;
        if (rule == t.accept_rule) return Step::accepted;
        size_t length = static_cast<size_t>(t.r2[rule]);
        uint32_t first = length ? stack.below(length - 1).first : place;
        reduced(rule, first, place);
        stack.pop(length);
        stack.push({goto_state(t, stack.top().state, t.r1[rule]), first});
    }
}

// The reductions a token calls for, stopping before its shift (or its
// error); the state they reach.
template <class Stack> int reduce_for(const Tables& t, Stack& stack, int kind) {
    for (;;) {
        int state = stack.top().state;
        Action action = action_of(t, state, kind);
        if (action.what != Action::reduce || action.value == t.accept_rule) return state;
        int rule = action.value;
        stack.pop(static_cast<size_t>(t.r2[rule]));
        stack.push({goto_state(t, stack.top().state, t.r1[rule]), 0});
    }
}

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

// What a missing ';' ends, said as clang says it: the statement's first
// token, past the heads of 'if', 'while' and 'else'.
std::string Recoverer::after_what(const std::vector<Placed>& before) const {
    size_t i = before.size();
    int depth = 0;
    while (i > 0) {
        int kind = before[i - 1].kind;
        if (kind == k_.rb || kind == k_.mrb) ++depth;
        else if ((kind == k_.lb || kind == k_.mlb) && depth > 0) --depth;
        else if (depth == 0 && (kind == k_.semicolon || kind == k_.blb || kind == k_.brb)) break;
        --i;
    }
    // Skip the heads of 'if (...)' and 'while (...)'.
    while (i < before.size() && (t_.names[static_cast<size_t>(before[i].kind)] == "IF" ||
                                 t_.names[static_cast<size_t>(before[i].kind)] == "WHILE" ||
                                 t_.names[static_cast<size_t>(before[i].kind)] == "ELSE")) {
        if (t_.names[static_cast<size_t>(before[i].kind)] == "ELSE") {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int parens = 0;
        for (; j < before.size(); ++j) {
            if (before[j].kind == k_.lb) ++parens;
            else if (before[j].kind == k_.rb && --parens == 0) break;
        }
        if (j >= before.size()) break;
        i = j + 1;
    }
    if (i >= before.size()) return "after expression";
    const std::string& first = t_.names[static_cast<size_t>(before[i].kind)];
    if (first == "CONST" || first == "INT" || first == "FLOAT" || first == "VOID") return "at end of declaration";
    if (first == "RETURN") return "after return statement";
    if (first == "BREAK") return "after break statement";
    if (first == "CONTINUE") return "after continue statement";
    return "after expression";
}

const Placed* Recoverer::opener(int kind, const Overlay& stack) const {
    for (size_t n = 0; n + 1 < stack.size(); ++n) {
        const Entry& e = stack.below(n);
        if (t_.stos[static_cast<size_t>(e.state)] == kind && e.first < stream_.size()) return &stream_[e.first];
    }
    return nullptr;
}

namespace {

// The indentation of a line: its leading spaces and tabs, a tab as `tab`
// columns.
int indentation(std::string_view line, int tab) {
    int width = 0;
    for (char c : line) {
        if (c == ' ') ++width;
        else if (c == '\t') width = (width / tab + 1) * tab;
        else return width;
    }
    return -1;  // a blank line
}

bool comment_line(std::string_view line) {
    size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && (line.compare(first, 2, "//") == 0 || line.compare(first, 2, "/*") == 0);
}

}  // namespace

// A '}' missing inside: the first '{' after `opened` whose '}' (as the
// parser matched them) stands less indented than its line, while a line
// before that '}' is less indented than the block's first line: the block
// must have ended before that line.
void Recoverer::indentation_note(const Placed& opened, const Placed& wrong, std::vector<Diagnostic>& notes) {
    if (opened.source < 0) return;
    // A tab is 8 columns, unless the file indents some lines with tabs and
    // others with spaces in steps of 4, as an editor with tabs of 4 does.
    if (tab_ == 0) {
        tab_ = 8;
        bool tabs = false, fours = false;
        for (uint32_t line = 1; line <= source_.line_count() && !(tabs && fours); ++line) {
            std::string_view text = source_.line_text(line);
            if (!text.empty() && text[0] == '\t') tabs = true;
            size_t spaces = text.find_first_not_of(' ');
            if (spaces != std::string_view::npos && spaces % 8 == 4 && text[spaces] != '\t') fours = true;
        }
        if (tabs && fours) tab_ = 4;
    }
    const int tab = tab_;
    size_t from = static_cast<size_t>(opened.source), to = wrong.source >= 0 ? static_cast<size_t>(wrong.source) : in_.size();
    for (size_t b = from; b < to && b < in_.size(); ++b) {
        // A block's '{', not an initializer's (after '=' or ',', or after
        // a '{' that is one); also where the ')' before it is what was lost.
        if (in_[b].kind != k_.blb || b == 0) continue;
        if (std::find(noted_blocks_.begin(), noted_blocks_.end(), b) != noted_blocks_.end()) continue;
        auto initializer = [&](size_t i) {
            int before = in_[i - 1].kind;
            return before == k_.assign || before == k_.comma;
        };
        if (initializer(b) || (in_[b - 1].kind == k_.blb && b >= 2 && initializer(b - 1))) continue;
        int depth = 0;
        size_t m = b;
        for (; m < in_.size(); ++m) {
            if (in_[m].kind == k_.blb) ++depth;
            else if (in_[m].kind == k_.brb && --depth == 0) break;
        }
        sysy::SourcePosition open_at = source_.position(in_[b].begin);
        int open_indent = indentation(source_.line_text(open_at.line), tab);
        uint32_t close_line = m < in_.size() ? source_.position(in_[m].begin).line : source_.line_count() + 1;
        if (m < in_.size() && indentation(source_.line_text(close_line), tab) >= open_indent) continue;
        // The block's own lines are indented deeper than the '{' line; the
        // first line back out of that depth is past its end.
        int body_indent = -1;
        for (uint32_t line = open_at.line + 1; line < close_line && line <= source_.line_count() && body_indent < 0; ++line)
            if (!comment_line(source_.line_text(line))) body_indent = indentation(source_.line_text(line), tab);
        // A block that begins with code on the '{' line and whose next line
        // is no deeper ended on its own line.
        if (body_indent <= open_indent && b + 1 < in_.size() && in_[b + 1].kind != k_.brb &&
            source_.position(in_[b + 1].begin).line == open_at.line && open_at.line < close_line) {
            size_t last = b;
            while (last + 1 < in_.size() && source_.position(in_[last + 1].begin).line == open_at.line) ++last;
            notes.push_back(note_at({in_[last].end, in_[last].end},
                                    sysy::format_message(DiagnosticKind::indentation, {std::to_string(open_at.line)}),
                                    DiagnosticKind::indentation));
            noted_blocks_.push_back(b);
            return;
        }
        if (body_indent <= open_indent) continue;
        // The first line less indented than the body: the block ended
        // before it. Else, when the '}' it got is an outer one (less
        // indented than the '{' line), its own was lost just before that.
        uint32_t ended_before = 0;
        bool own_close = false;
        for (uint32_t line = open_at.line + 1; line < close_line && line <= source_.line_count(); ++line) {
            std::string_view text = source_.line_text(line);
            int indent = indentation(text, tab);
            if (indent < 0 || indent >= body_indent) continue;
            size_t first = text.find_first_not_of(" \t");
            if (text[first] == '}') {
                own_close = true;  // its own '}' (or an outer one) comes first
                break;
            }
            if (text.compare(first, 2, "//") == 0 || text.compare(first, 2, "/*") == 0) continue;
            ended_before = line;
            break;
        }
        if (own_close) continue;
        if (ended_before == 0) {
            if (m >= in_.size()) continue;
            ended_before = close_line;
        }
        // The end of the last token before that line: where the '}' goes.
        uint32_t line_begin = source_.offset(ended_before, 1);
        size_t last = b;
        while (last + 1 < in_.size() && in_[last + 1].begin < line_begin) ++last;
        uint32_t at = in_[last].end;
        notes.push_back(note_at({at, at}, sysy::format_message(DiagnosticKind::indentation, {std::to_string(open_at.line)}),
                                DiagnosticKind::indentation));
        noted_blocks_.push_back(b);
        return;
    }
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
    const size_t back = std::min(stream_.size(), window + 8);
    std::vector<Placed> context(stream_.end() - static_cast<std::ptrdiff_t>(back), stream_.end());
    const size_t w = context.size();
    context.push_back(wrong);
    for (const Placed& p : peek(64)) context.push_back(p);
    std::optional<Habit> habit = find_habit(context, w, source_, k_);
    if (!habit) return false;
    Diagnostic said = error_at(habit->range, habit->message, wrong);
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
    result_.broken.push_back({broken_begin, std::max(broken_begin, broken_end)});
    if (habit->explains.end > habit->explains.begin) result_.explained.push_back(habit->explains);
    quiet_until_ = stream_.size() + edited.size() + echo_distance;
    quiet_offset_ = std::max(quiet_offset_, habit->quiet_until);
    if (report_it && !habit->said_by_scanner) report(std::move(said), {});
    return true;
}

// An echo (`report_it` false) is mended the plain way: no swaps, no
// preferences that take tokens out one at a time, so that a run of echoes
// (a thousand '1 1 1 ...') ends in a few repairs, not one per token.
// `only`, if given, is the one repair to consider: that token put in before
// the wrong one; `apply` false reports the repair without making it.
bool Recoverer::try_single(const Placed& wrong, bool report_it, int only, bool apply) {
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
        if (report_it) costed.cost += 6 * static_cast<int>(pointless);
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
        if (report_it && at + 1 < all.size() && all[at + 1].kind != k_.end && all[at + 1].kind != here.kind &&
            here.source >= 0 && all[at + 1].source >= 0)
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

// The input ends where more is needed: what the parse still needs is put in
// at once, at the end, in the one order that always makes progress (closers
// first, then an operand or a name, then whatever else the state allows),
// so that the tokens put in are as few as the openers left open. The first
// of them is said as a single repair is; after it, each '}' still missing is
// said with its opener, as clang says each, and nothing else: a lost ')' or
// ';' after a missing operand is its echo.
bool Recoverer::complete_at_end(const Placed& wrong, bool report_it) {
    // The stack as it stood before the end's own reductions (which another
    // token would not have made).
    std::vector<Entry> sim = settled_stack_;
    {
        Vector replay(sim);
        for (size_t i = settled_; i < stream_.size(); ++i) feed(t_, replay, stream_[i].kind, static_cast<uint32_t>(i));
    }
    std::vector<int> order{k_.rb, k_.mrb, k_.brb, k_.semicolon, k_.intconst, k_.identifier};
    const std::ptrdiff_t natural = static_cast<std::ptrdiff_t>(order.size());
    for (int kind = 3; kind < t_.ntokens; ++kind)
        if (kind != k_.end && std::find(order.begin(), order.end(), kind) == order.end()) order.push_back(kind);
    auto shifts = [&](int kind) {
        Overlay probe(sim, sim.size());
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
    while (shifts(k_.end) != Step::accepted) {
        if (completion.size() >= bound) return false;  // not a prefix of a program: cannot happen
        int chosen = -1;
        for (int kind : order)
            if (shifts(kind) == Step::shifted) {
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
    // The first is said as a single repair would say it, unless it is only
    // one of several tokens that could begin what is missing (at the start
    // of an item): then what could stand there.
    // A '}' for a '{' that recovery put in is no news either.
    if (completion.front().kind == k_.brb && !completion.front().opener) report_it = false;
    if (report_it) {
        const int first = completion.front().kind;
        size_t could = 0;
        sim = settled_stack_;
        {
            Vector replay(sim);
            for (size_t i = settled_; i < stream_.size(); ++i) feed(t_, replay, stream_[i].kind, static_cast<uint32_t>(i));
        }
        if (std::find(order.begin(), order.begin() + natural, first) == order.begin() + natural)
            for (size_t i = static_cast<size_t>(natural); i < order.size(); ++i) could += shifts(order[i]) == Step::shifted;
        if (first == k_.semicolon && shifts(k_.intconst) == Step::shifted) {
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
        if (options_.error_limit != 0 && reported_ > options_.error_limit) break;  // the engine counts one past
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

}  // namespace

Result recover(const Tables& tables, const std::vector<Token>& tokens, const sysy::SourceFile& source,
               const std::string& established, const Options& options) {
    if (tokens.empty()) return {};
    Recoverer recoverer(tables, tokens, source, established, options);
    return recoverer.run();
}

}  // namespace recovery
