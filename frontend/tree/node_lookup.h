// Finding nodes by where their text is: the innermost node covering an
// offset and the chain of its ancestors (what an editor's hover, go-to and
// selection ask, and what the page does on a click), and the children of any
// node in source order.
#ifndef SYSY_NODE_LOOKUP_H
#define SYSY_NODE_LOOKUP_H

#include <cstdint>
#include <vector>

#include "syntax_tree.h"

namespace sysy {

// Calls f(TreeNode&) for each child of `node` that is there, in the order of
// their text (the left operand of a two-operand level first).
template <class F> void for_each_child(TreeNode& node, F&& f);

// The nodes whose range covers `offset` (begin <= offset < end, a byte
// offset into the file as written), from `root` to the innermost one; empty
// when `root` does not cover it. A node of no text (begin == end) covers
// nothing. Nodes that cover the same text, as a wrapper and its only child
// do (Exp > AddExp > ... > LVal), all appear, outermost first. Lists are
// searched by halving, so a lookup costs about the depth of the innermost
// node, not the size of the tree.
std::vector<TreeNode*> nodes_at(TreeNode& root, uint32_t offset);

// The innermost node covering `offset`, or null.
TreeNode* node_at(TreeNode& root, uint32_t offset);

// ---- for_each_child ----

namespace lookup_detail {

#define SYSY_EACH_CHILD(Type, member) \
    if (node.member) f(static_cast<TreeNode&>(*node.member));
#define SYSY_EACH_LIST(Type, member) \
    for (auto& child : node.member)  \
        if (child) f(static_cast<TreeNode&>(*child));
#define SYSY_EACH_VALUE(Type, member)
#define SYSY_EACH_DECLARED(Name)                                                    \
    template <class F> void each_declared_child(::Name& node, F& f) {               \
        SYSY_NODE_MEMBERS(Name, SYSY_EACH_CHILD, SYSY_EACH_LIST, SYSY_EACH_VALUE) \
        (void)node;                                                                 \
        (void)f;                                                                    \
    }
SYSY_NODE_CLASSES(SYSY_EACH_DECLARED)
#undef SYSY_EACH_DECLARED
#undef SYSY_EACH_VALUE
#undef SYSY_EACH_LIST
#undef SYSY_EACH_CHILD

template <class N, class F> void each_child(N& node, F& f) { each_declared_child(node, f); }
#define SYSY_EACH_OPERAND(Name, LeftType, left, RightType, right)   \
    template <class F> void each_child(::Name& node, F& f) {        \
        if (node.left) f(static_cast<TreeNode&>(*node.left));       \
        if (node.right) f(static_cast<TreeNode&>(*node.right));     \
    }
SYSY_TWO_OPERAND_CLASSES(SYSY_EACH_OPERAND)
#undef SYSY_EACH_OPERAND

}  // namespace lookup_detail

template <class F> void for_each_child(TreeNode& node, F&& f) {
    switch (node.node_kind()) {
#define SYSY_EACH_CASE(Name)                                             \
    case NodeKind::Name:                                                 \
        lookup_detail::each_child(static_cast<::Name&>(node), f);        \
        break;
        SYSY_NODE_CLASSES(SYSY_EACH_CASE)
#undef SYSY_EACH_CASE
    }
}

}  // namespace sysy

#endif
