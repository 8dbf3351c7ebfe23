#include "node_lookup.h"

#include <algorithm>

namespace sysy {

namespace {

bool covers(const TreeNode& node, uint32_t offset) { return node.range.begin <= offset && offset < node.range.end; }

// The first child of `node` that covers `offset`, or null. A list's elements
// come in source order without overlapping, so it is halved to the first
// element that ends past `offset`.
struct Covering {
    uint32_t offset;
    TreeNode* found = nullptr;

    template <class T> void child(const Handle<T>& handle) {
        if (!found && handle && covers(*handle, offset)) found = handle.get();
    }
    template <class T> void list(const HandleList<T>& handles) {
        if (found) return;
        auto at = std::partition_point(handles.begin(), handles.end(), [&](const Handle<T>& h) {
            return !h || h->range.end <= offset;
        });
        if (at != handles.end() && *at && covers(**at, offset)) found = at->get();
    }
};

#define SYSY_COVER_CHILD(Type, member) search.child(node.member);
#define SYSY_COVER_LIST(Type, member) search.list(node.member);
#define SYSY_COVER_VALUE(Type, member)
#define SYSY_COVER(Name)                                                               \
    TreeNode* covering_child(::Name& node, uint32_t offset) {                          \
        Covering search{offset};                                                       \
        SYSY_NODE_MEMBERS(Name, SYSY_COVER_CHILD, SYSY_COVER_LIST, SYSY_COVER_VALUE) \
        (void)node;                                                                    \
        return search.found;                                                           \
    }
SYSY_NODE_CLASSES(SYSY_COVER)
#undef SYSY_COVER
#undef SYSY_COVER_VALUE
#undef SYSY_COVER_LIST
#undef SYSY_COVER_CHILD

TreeNode* covering_child(TreeNode& node, uint32_t offset) {
    switch (node.node_kind()) {
#define SYSY_COVER_CASE(Name) \
    case NodeKind::Name:      \
        return covering_child(static_cast<::Name&>(node), offset);
        SYSY_NODE_CLASSES(SYSY_COVER_CASE)
#undef SYSY_COVER_CASE
    }
    return nullptr;
}

}  // namespace

std::vector<TreeNode*> nodes_at(TreeNode& root, uint32_t offset) {
    std::vector<TreeNode*> chain;
    // A loop, not a recursion: trees are as deep as their text is long.
    for (TreeNode* at = covers(root, offset) ? &root : nullptr; at; at = covering_child(*at, offset))
        chain.push_back(at);
    return chain;
}

TreeNode* node_at(TreeNode& root, uint32_t offset) {
    TreeNode* innermost = nullptr;
    for (TreeNode* at = covers(root, offset) ? &root : nullptr; at; at = covering_child(*at, offset))
        innermost = at;
    return innermost;
}

}  // namespace sysy
