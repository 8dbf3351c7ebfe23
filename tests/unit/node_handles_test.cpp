// A node's handle keeps its count in the node's own block: sharing a node
// allocates nothing, and the last handle gives the whole block back.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "node_memory.h"
#include "sanitized.h"
#include "syntax_tree.h"
#include "test_support.h"

using testing_support::count_nodes;
using testing_support::parse_source;
using testing_support::repeat;

namespace {

// A class derived from a node class: larger than the count's block for
// its base would be.
class TaggedExp : public Exp {
public:
    long tag[4] = {1, 2, 3, 4};
};

// A handle made with a deleter of its own has a control block apart from
// the node; one whose count lies in the node's block has none.
template <class T> bool count_apart(const std::shared_ptr<T>& handle) {
    return std::get_deleter<std::default_delete<T>>(handle) != nullptr;
}

}  // namespace

TEST(NodeHandles, TheCountLiesInTheNodesBlock) {
    Exp* node = new Exp();
    void* where = node;
    {
        std::shared_ptr<Exp> handle = node_memory::share(node);
        EXPECT_EQ(handle.get(), node);
        EXPECT_EQ(handle.use_count(), 1);
        EXPECT_FALSE(count_apart(handle));
        std::shared_ptr<TreeNode> other = handle;
        EXPECT_EQ(handle.use_count(), 2);
    }
    // The last handle gave back the node's block, room and all, with the
    // node's size: the next node of that size gets it.
    Exp* next = new Exp();
#ifndef SYSY_SANITIZED
    EXPECT_EQ(static_cast<void*>(next), where);
#else
    (void)where;
#endif
    delete next;
}

TEST(NodeHandles, EmptyStaysEmpty) {
    EXPECT_EQ(node_memory::share<Exp>(nullptr), nullptr);
}

TEST(NodeHandles, ANodeOfADerivedClassKeepsACountOfItsOwn) {
    Exp* node = new TaggedExp();
    std::shared_ptr<Exp> handle = node_memory::share(node);
    EXPECT_EQ(handle.get(), node);
    EXPECT_TRUE(count_apart(handle));
    EXPECT_EQ(static_cast<TaggedExp&>(*handle).tag[3], 4);
}

TEST(NodeHandles, AHandleMadeOnOneThreadEndsOnAnother) {
    std::shared_ptr<AddExp> handle;
    std::thread([&] { handle = node_memory::share(new AddExp()); }).join();
    std::thread([&] { handle.reset(); }).join();
    EXPECT_EQ(handle, nullptr);
}

TEST(NodeHandles, EveryHandleOfAParsedTreeKeepsItsCountInItsNode) {
    auto parsed = parse_source("int g[2] = {1, 2};\nint main() { int a = g[1]; while (a < 3) a = a + f(a, 2); return -a; }\n");
    ASSERT_NE(parsed.root, nullptr);
    const auto& item = parsed.root->declDefList.at(1);
    EXPECT_FALSE(count_apart(item));
    EXPECT_FALSE(count_apart(item->funcDef));
    EXPECT_FALSE(count_apart(item->funcDef->block));
    EXPECT_FALSE(count_apart(item->funcDef->block->blockItemList.at(0)));
    EXPECT_EQ(item.use_count(), 1);
}

TEST(NodeHandles, ATreeBuiltFromPiecesTheHelperReadiedIsWhole) {
    // Some 50 MB of nodes: well past the runs after which pieces are
    // readied ahead by node memory's own thread.
    const int statements = 20000;
    auto parsed = parse_source("int main() {\n  int x = 0;\n" + repeat("  x = x * 2 + (x - 1);\n", statements) +
                               "  return x;\n}\n");
    ASSERT_NE(parsed.root, nullptr);
    auto counts = count_nodes(*parsed.root);
    EXPECT_EQ(counts["AssignStmt"], statements);
    EXPECT_EQ(counts["Number"], 2 * statements + 1);
    EXPECT_EQ(counts["LVal"], 3 * statements + 1);
}
