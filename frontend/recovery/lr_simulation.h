// The generated parser's tables run by hand: a stack of states that a token
// moves on as the generated parser would move it (its reductions, then its
// shift, or an error), on a stack of its own or on a trial's overlay that
// leaves the stack under it as it was.
#ifndef SYSY_LR_SIMULATION_H
#define SYSY_LR_SIMULATION_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "grammar_tables.h"

namespace recovery {

// A state on the simulated stack, and the place in the stream of the first
// token its symbol covers.
struct Entry {
    int state;
    uint32_t first;
};

// What a trial pushed: a few entries, kept in place (a trial and a probe
// are short, and made by the thousand), more on the heap.
class Pushed {
public:
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const Entry& operator[](size_t i) const { return i < in_place ? small_[i] : more_[i - in_place]; }
    const Entry& back() const { return (*this)[n_ - 1]; }
    void push_back(Entry e) {
        if (n_ < in_place) small_[n_] = e;
        else if (n_ - in_place < more_.size()) more_[n_ - in_place] = e;
        else more_.push_back(e);
        ++n_;
    }
    void resize(size_t n) { n_ = std::min(n, n_); }  // only ever smaller

private:
    static constexpr size_t in_place = 16;
    Entry small_[in_place]{};
    std::vector<Entry> more_;
    size_t n_ = 0;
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
    Pushed own_;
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

}  // namespace recovery

#endif
