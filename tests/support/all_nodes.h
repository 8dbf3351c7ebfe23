// Every node of a tree, in source order: what tests compare node by node.
#ifndef SYSY_TESTS_ALL_NODES_H
#define SYSY_TESTS_ALL_NODES_H

#include <vector>

#include "recursive_visitor.h"

namespace testing_support {

class AllNodes : public RecursiveVisitor {
public:
    using RecursiveVisitor::RecursiveVisitor;  // a walk order
    std::vector<TreeNode*> nodes;
#define SYSY_NOTE_NODE(Name)                  \
    void visit##Name(::Name& node) override { \
        nodes.push_back(&node);               \
        walk(node);                           \
    }
    SYSY_NODE_CLASSES(SYSY_NOTE_NODE)
#undef SYSY_NOTE_NODE
};

}  // namespace testing_support

#endif
