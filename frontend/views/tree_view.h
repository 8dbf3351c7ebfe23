// What the views of the tree beside the outline share: every class and its
// members walked through the one list in nodes.def, which members a node
// uses, the folding rule, a node's value as text, the children in source
// order, and writing into an OutputBuffer. Internal to the library.
#ifndef SYSY_TREE_VIEW_H
#define SYSY_TREE_VIEW_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json_text.h"
#include "output.h"
#include "source.h"
#include "spelling.h"
#include "syntax_tree.h"

namespace tree_view {

// ---- Classes ----

// A class's name, as JSON's "kind" and the labels give it (the outline's own
// spelling "FuncFParamas" stays the outline's).
inline constexpr const char* class_names[] = {
#define SYSY_VIEW_CLASS_NAME(Name) #Name,
    SYSY_NODE_CLASSES(SYSY_VIEW_CLASS_NAME)
#undef SYSY_VIEW_CLASS_NAME
};
template <class N> constexpr const char* name_of() { return class_names[static_cast<int>(N::class_kind)]; }

// ---- Members ----

// Whether a value member is in use. Strings are absent when empty; a
// number holds the member its type selects; a two-operand level's operator
// means something only when there is a left operand. Everything else
// (types, operators of a unary operator, flags) always is.
template <class N, class T> bool used(const N&, const T&) { return true; }
template <class N> bool used(const N&, const std::string& text) { return !text.empty(); }
inline bool used(const Number& n, const int&) { return n.type == TYPE_INT; }
inline bool used(const Number& n, const float&) { return n.type == TYPE_FLOAT; }
inline bool used(const MulExp& n, const mulop&) { return n.mulExp != nullptr; }
inline bool used(const AddExp& n, const addop&) { return n.addExp != nullptr; }
inline bool used(const RelExp& n, const relop&) { return n.relExp != nullptr; }
inline bool used(const EqExp& n, const relop&) { return n.eqExp != nullptr; }

// for_each_member(node, on) calls, for each member of `node` in
// declaration order, in use or not:
//   on.child(name, handle)         a single child (the handle may be empty)
//   on.list(name, handles)         a list of children
//   on.value(name, value, in_use)  a plain value
#define SYSY_VIEW_CHILD(Type, member) on.child(#member, node.member);
#define SYSY_VIEW_LIST(Type, member) on.list(#member, node.member);
#define SYSY_VIEW_VALUE(Type, member) on.value(#member, node.member, used(node, node.member));
#define SYSY_VIEW_MEMBERS(Name)                                                          \
    template <class On> void for_each_member(::Name& node, On&& on) {                    \
        SYSY_NODE_MEMBERS(Name, SYSY_VIEW_CHILD, SYSY_VIEW_LIST, SYSY_VIEW_VALUE)        \
        (void)node;                                                                      \
        (void)on;                                                                        \
    }
SYSY_NODE_CLASSES(SYSY_VIEW_MEMBERS)
#undef SYSY_VIEW_MEMBERS
#undef SYSY_VIEW_VALUE
#undef SYSY_VIEW_LIST
#undef SYSY_VIEW_CHILD

// The names a JSON node object gives its own entries; no member may take one.
constexpr bool same_text(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
constexpr bool reserved_name(const char* name) {
    return same_text(name, "kind") || same_text(name, "begin") || same_text(name, "end") ||
           same_text(name, "folded") || same_text(name, "stringConstAsWritten");
}
#define SYSY_VIEW_CHECK(Type, member) \
    static_assert(!reserved_name(#member), "a member's name is one of the node object's own keys");
#define SYSY_VIEW_CHECK_CLASS(Name) SYSY_NODE_MEMBERS(Name, SYSY_VIEW_CHECK, SYSY_VIEW_CHECK, SYSY_VIEW_CHECK)
SYSY_NODE_CLASSES(SYSY_VIEW_CHECK_CLASS)
#undef SYSY_VIEW_CHECK_CLASS
#undef SYSY_VIEW_CHECK

// ---- Folding ----

// The folding rule: a node is shown as its child when
//   - exactly one of its members is in use, and that member is a single
//     child (no value, no non-empty list, no second child), and
//   - the child covers exactly the node's text (the same range).
// The second condition keeps every node whose own text goes beyond its
// child's: `( exp )` (the parentheses), an expression statement (its `;`),
// `return exp;`. So a one-operand AddExp, MulExp, RelExp, EqExp, LAndExp or
// LOrExp, Exp, Cond, ConstExp, a PrimaryExp of an LVal or a Number, a
// UnaryExp of a PrimaryExp, an InitVal or ConstInitVal of an expression,
// DeclDef, BlockItem and a Stmt of any other kind of statement fold away;
// what a reader needs (operators, names, values, positions) is all in the
// nodes that stay. Returns the child, or null when `node` stays.
namespace detail {
struct CountUses {
    TreeNode* only = nullptr;
    int in_use = 0;
    template <class T> void child(const char*, const Handle<T>& handle) {
        if (handle) ++in_use, only = handle.get();
    }
    template <class T> void list(const char*, const HandleList<T>& handles) {
        if (!handles.empty()) in_use += 2;
    }
    template <class T> void value(const char*, const T&, bool in_use_now) {
        if (in_use_now) in_use += 2;
    }
};
}  // namespace detail

template <class N> TreeNode* wrapped_child(N& node) {
    detail::CountUses count;
    for_each_member(node, count);
    if (count.in_use != 1 || !count.only) return nullptr;
    const SourceRange& inner = count.only->range;
    return inner.begin == node.range.begin && inner.end == node.range.end ? count.only : nullptr;
}

// ---- Values as text ----

// A float as the shortest text that reads back as the same float: "1.5",
// "1e+10", "inf", "nan". Returns the length; `out` needs 32 bytes.
size_t float_text(float value, char* out);
// The same for a double.
size_t double_text(double value, char* out);

// What a node holds besides children, for a label: its values in use, in
// declaration order, separated by spaces: a name, a string literal as
// written, a type or operator by its spelling, a number, a flag by its
// member's name when set. Empty for a node of children only.
template <class N> std::string value_text(N& node);

// ---- Children in source order ----

struct Child {
    TreeNode* node;
    const char* member;  // the member it is held in
    bool element;        // one element of a list
};

// Appends the children of `node` to `out` in the order their text comes in
// the source: as declared, but the left operand of a two-operand level first.
namespace detail {
struct Collect {
    std::vector<Child>& out;
    template <class T> void child(const char* name, const Handle<T>& handle) {
        if (handle) out.push_back({handle.get(), name, false});
    }
    template <class T> void list(const char* name, const HandleList<T>& handles) {
        for (const auto& handle : handles) out.push_back({handle.get(), name, true});
    }
    template <class T> void value(const char*, const T&, bool) {}
};
struct CountChildren {
    size_t n = 0;
    template <class T> void child(const char*, const Handle<T>& handle) { n += handle ? 1 : 0; }
    template <class T> void list(const char*, const HandleList<T>& handles) { n += handles.size(); }
    template <class T> void value(const char*, const T&, bool) {}
};
}  // namespace detail

template <class N> void children_in_source_order(N& node, std::vector<Child>& out) {
    detail::Collect collect{out};
    for_each_member(node, collect);
}
#define SYSY_VIEW_OPERANDS(Name, LeftType, left, RightType, right)            \
    inline void children_in_source_order(::Name& node, std::vector<Child>& out) { \
        if (node.left) out.push_back({node.left.get(), #left, false});        \
        if (node.right) out.push_back({node.right.get(), #right, false});     \
    }
SYSY_TWO_OPERAND_CLASSES(SYSY_VIEW_OPERANDS)
#undef SYSY_VIEW_OPERANDS

// How many children `node` has (each shown, folded or not, as one).
template <class N> size_t child_count(N& node) {
    detail::CountChildren count;
    for_each_member(node, count);
    return count.n;
}

// ---- Positions ----

// Line and column of offsets that mostly come in order, as a walk asks
// for them: the line of the last answer is tried first.
class PositionCursor {
public:
    explicit PositionCursor(const sysy::SourceFile& source) : source_(source) {}
    sysy::SourcePosition operator()(uint32_t offset);

private:
    const sysy::SourceFile& source_;
    uint32_t line_ = 0;  // 0: none yet
    uint32_t line_begin_ = 0;
    uint32_t next_begin_ = 0;  // where the line after it begins
    void move_to(uint32_t line);
};

// ---- Writing ----

// Short pieces into an OutputBuffer's room, long ones through sputn().
class Sink {
public:
    explicit Sink(OutputBuffer& out) : out_(out) {}
    OutputBuffer& buffer() { return out_; }

    // Inlined: most pieces are a few bytes, of a length known where they are written.
    __attribute__((always_inline)) void put(std::string_view text) {
        if (text.size() <= OutputBuffer::small_piece) {
            char* at = out_.room(text.size());
            std::memcpy(at, text.data(), text.size());
            out_.commit(at + text.size());
        } else {
            out_.sputn(text.data(), static_cast<std::streamsize>(text.size()));
        }
    }
    __attribute__((always_inline)) void put(char c) {
        char* at = out_.room(1);
        *at = c;
        out_.commit(at + 1);
    }
    void put_uint(uint64_t value);
    void put_int(int64_t value);

private:
    OutputBuffer& out_;
};

using json_text::utf8_sequence;

// Writes `text` as a JSON string, quotes included. Well-formed UTF-8 goes
// as it is; a byte that is not part of any (as a string literal may hold)
// is written as the character of the same number, \u0080 to \u00FF, its
// Latin-1 reading, so that the document stays valid UTF-8 JSON. With
// `for_html`, every '<' is written \u003c, so that the text can stand inside
// a <script> element (no "</script>" or "<!--" can appear).
void json_string(Sink& out, std::string_view text, bool for_html = false);

// ---- Values as text, the template ----

namespace detail {
struct Join {
    std::string text;
    void add(std::string_view piece) {
        if (!text.empty()) text += ' ';
        text += piece;
    }
    template <class T> void child(const char*, const Handle<T>&) {}
    template <class T> void list(const char*, const HandleList<T>&) {}
    void value(const char*, const std::string& v, bool in_use) {
        if (in_use) add(v);
    }
    void value(const char*, int v, bool in_use) {
        if (in_use) add(std::to_string(v));
    }
    void value(const char*, float v, bool in_use) {
        char digits[32];
        if (in_use) add(std::string_view(digits, float_text(v, digits)));
    }
    void value(const char* name, bool v, bool in_use) {
        if (in_use && v) add(name);
    }
    template <class E> void value(const char*, E v, bool in_use) {
        static_assert(std::is_enum<E>::value, "a value member of a type the views do not know");
        if (in_use) add(spelling(v));
    }
};
}  // namespace detail

template <class N> std::string value_text(N& node) {
    detail::Join join;
    for_each_member(node, join);
    return std::move(join.text);
}

}  // namespace tree_view

#endif
