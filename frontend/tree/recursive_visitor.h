// A visitor that walks the whole tree: each operation visits every child of
// its node in declaration order (for the two-operand levels, the right
// operand before the left one). A later stage overrides only the classes it
// cares about and calls walk(node) where it wants the children visited, as
// clang's RecursiveASTVisitor lets it.
#ifndef SYSY_RECURSIVE_VISITOR_H
#define SYSY_RECURSIVE_VISITOR_H

#include "deep_stack.h"
#include "syntax_tree.h"

class RecursiveVisitor : public Visitor {
public:
#define SYSY_WALK_BY_DEFAULT(Name) \
    void visit##Name(::Name& node) override { walk(node); }
    SYSY_NODE_CLASSES(SYSY_WALK_BY_DEFAULT)
#undef SYSY_WALK_BY_DEFAULT

    // Visits the children of `node`: one walk per class.
#define SYSY_WALK_CHILD(Type, member) visit_child(node.member);
#define SYSY_WALK_LIST(Type, member) \
    for (auto& child : node.member) visit_child(child);
#define SYSY_WALK_VALUE(Type, member)
#define SYSY_WALK(Name)                                                             \
    void walk(::Name& node) {                                                       \
        SYSY_NODE_MEMBERS(Name, SYSY_WALK_CHILD, SYSY_WALK_LIST, SYSY_WALK_VALUE) \
        (void)node;                                                                 \
    }
    SYSY_NODE_CLASSES(SYSY_WALK)
#undef SYSY_WALK
#undef SYSY_WALK_VALUE
#undef SYSY_WALK_LIST
#undef SYSY_WALK_CHILD

    // Visits one child, if there is one. Each level checks the stack and
    // moves onto a fresh one when it runs low, so no tree is too deep.
    template <class T> void visit_child(const Handle<T>& child) {
        if (child) ensure_stack([&] { child->accept(*this); });
    }
};

#endif
