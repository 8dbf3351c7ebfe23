// A visitor that walks the whole tree: each operation visits every child of
// its node in the order of their text, so that `f(1) - f(2)` reaches f(1)
// first, as clang's RecursiveASTVisitor does. A later stage overrides only
// the classes it cares about and calls walk(node) where it wants the
// children visited.
//
// Source order and the order the members are declared in differ only at the
// two-operand levels (MulExp, AddExp, RelExp, EqExp, LAndExp, LOrExp), which
// hold the right operand first. A stage that wants declaration order asks
// for it: RecursiveVisitor(WalkOrder::declaration), or
// walk_in_declaration_order(node) for one node.
//
// ConstRecursiveVisitor is the same walk over const nodes, for a stage that
// only reads the tree or walks what the semantic model hands out (a `const
// TreeNode*`): its operations are visitX(const X&), and visit(node) starts
// it, since a const node has no accept().
#ifndef SYSY_RECURSIVE_VISITOR_H
#define SYSY_RECURSIVE_VISITOR_H

#include "deep_stack.h"
#include "syntax_tree.h"

enum class WalkOrder {
    source,       // the order of the children's text
    declaration,  // the order of the members in the class
};

class RecursiveVisitor : public Visitor {
public:
    explicit RecursiveVisitor(WalkOrder order = WalkOrder::source) : order_(order) {}

    WalkOrder walk_order() const { return order_; }

#define SYSY_WALK_BY_DEFAULT(Name) \
    void visit##Name(::Name& node) override { walk(node); }
    SYSY_NODE_CLASSES(SYSY_WALK_BY_DEFAULT)
#undef SYSY_WALK_BY_DEFAULT

    // Visits the children of `node` in the visitor's order.
#define SYSY_WALK(Name)                                    \
    void walk(::Name& node) {                              \
        if (order_ == WalkOrder::source) {                 \
            walk_in_source_order(node);                    \
        } else {                                           \
            walk_in_declaration_order(node);               \
        }                                                  \
    }
    SYSY_NODE_CLASSES(SYSY_WALK)
#undef SYSY_WALK

    // Visits the children of `node` in the order their members are declared.
#define SYSY_WALK_CHILD(Type, member) visit_child(node.member);
#define SYSY_WALK_LIST(Type, member) \
    for (auto& child : node.member) visit_child(child);
#define SYSY_WALK_VALUE(Type, member)
#define SYSY_WALK_DECLARED(Name)                                                    \
    void walk_in_declaration_order(::Name& node) {                                  \
        SYSY_NODE_MEMBERS(Name, SYSY_WALK_CHILD, SYSY_WALK_LIST, SYSY_WALK_VALUE) \
        (void)node;                                                                 \
    }
    SYSY_NODE_CLASSES(SYSY_WALK_DECLARED)
#undef SYSY_WALK_DECLARED
#undef SYSY_WALK_VALUE
#undef SYSY_WALK_LIST
#undef SYSY_WALK_CHILD

    // Visits the children of `node` in the order of their text: the left
    // operand of a two-operand level first, everywhere else as declared.
    template <class N> void walk_in_source_order(N& node) { walk_in_declaration_order(node); }
#define SYSY_WALK_OPERANDS(Name, LeftType, left, RightType, right) \
    void walk_in_source_order(::Name& node) {                      \
        visit_child(node.left);                                    \
        visit_child(node.right);                                   \
    }
    SYSY_TWO_OPERAND_CLASSES(SYSY_WALK_OPERANDS)
#undef SYSY_WALK_OPERANDS

    // Visits one child, if there is one. Each level checks the stack and
    // moves onto a fresh one when it runs low, so no tree is too deep.
    template <class T> void visit_child(const Handle<T>& child) {
        if (child) ensure_stack([&] { child->accept(*this); });
    }

private:
    WalkOrder order_;
};


class ConstRecursiveVisitor {
public:
    explicit ConstRecursiveVisitor(WalkOrder order = WalkOrder::source) : order_(order) {}
    virtual ~ConstRecursiveVisitor() {}

    WalkOrder walk_order() const { return order_; }

    // The operation for the node's own class, as accept() calls it.
    void visit(const TreeNode& node) {
        switch (node.node_kind()) {
#define SYSY_CONST_DISPATCH(Name)                       \
    case NodeKind::Name:                                \
        visit##Name(static_cast<const ::Name&>(node)); \
        return;
            SYSY_NODE_CLASSES(SYSY_CONST_DISPATCH)
#undef SYSY_CONST_DISPATCH
        }
    }

#define SYSY_CONST_WALK_BY_DEFAULT(Name) \
    virtual void visit##Name(const ::Name& node) { walk(node); }
    SYSY_NODE_CLASSES(SYSY_CONST_WALK_BY_DEFAULT)
#undef SYSY_CONST_WALK_BY_DEFAULT

    // Visits the children of `node` in the visitor's order.
#define SYSY_CONST_WALK(Name)                              \
    void walk(const ::Name& node) {                        \
        if (order_ == WalkOrder::source) {                 \
            walk_in_source_order(node);                    \
        } else {                                           \
            walk_in_declaration_order(node);               \
        }                                                  \
    }
    SYSY_NODE_CLASSES(SYSY_CONST_WALK)
#undef SYSY_CONST_WALK

    // Visits the children of `node` in the order their members are declared.
#define SYSY_CONST_WALK_CHILD(Type, member) visit_child(node.member);
#define SYSY_CONST_WALK_LIST(Type, member) \
    for (const auto& child : node.member) visit_child(child);
#define SYSY_CONST_WALK_VALUE(Type, member)
#define SYSY_CONST_WALK_DECLARED(Name)                                                                \
    void walk_in_declaration_order(const ::Name& node) {                                              \
        SYSY_NODE_MEMBERS(Name, SYSY_CONST_WALK_CHILD, SYSY_CONST_WALK_LIST, SYSY_CONST_WALK_VALUE) \
        (void)node;                                                                                   \
    }
    SYSY_NODE_CLASSES(SYSY_CONST_WALK_DECLARED)
#undef SYSY_CONST_WALK_DECLARED
#undef SYSY_CONST_WALK_VALUE
#undef SYSY_CONST_WALK_LIST
#undef SYSY_CONST_WALK_CHILD

    // Visits the children of `node` in the order of their text.
    template <class N> void walk_in_source_order(const N& node) { walk_in_declaration_order(node); }
#define SYSY_CONST_WALK_OPERANDS(Name, LeftType, left, RightType, right) \
    void walk_in_source_order(const ::Name& node) {                      \
        visit_child(node.left);                                          \
        visit_child(node.right);                                         \
    }
    SYSY_TWO_OPERAND_CLASSES(SYSY_CONST_WALK_OPERANDS)
#undef SYSY_CONST_WALK_OPERANDS

    // Visits one child, if there is one, on a fresh stack when this one is low.
    template <class T> void visit_child(const Handle<T>& child) {
        if (child) ensure_stack([&] { visit(*child); });
    }

private:
    WalkOrder order_;
};

#endif
