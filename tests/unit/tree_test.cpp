// The tree's generated machinery: the member lists of nodes.def against the
// classes as declared, the walking visitor, and release without recursion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "deep_stack.h"
#include "frontend.h"
#include "recursive_visitor.h"
#include "test_support.h"

using testing_support::count_nodes;
using testing_support::repeat;

namespace {

// ---- nodes.def ----

TEST(NodeMembers, AreListedInDeclarationOrder) {
#define SYSY_ADDRESS_OF(Type, member) addresses.push_back(reinterpret_cast<uintptr_t>(&node.member));
#define SYSY_CHECK_ORDER(Name)                                                                           \
    {                                                                                                    \
        Name node{};                                                                                     \
        std::vector<uintptr_t> addresses;                                                                \
        SYSY_NODE_MEMBERS(Name, SYSY_ADDRESS_OF, SYSY_ADDRESS_OF, SYSY_ADDRESS_OF)                       \
        EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end(), std::greater_equal<uintptr_t>()), \
                  addresses.end())                                                                       \
            << #Name;                                                                                    \
    }
    SYSY_NODE_CLASSES(SYSY_CHECK_ORDER)
#undef SYSY_CHECK_ORDER
#undef SYSY_ADDRESS_OF
}

// ---- RecursiveVisitor ----

// Numbers 1 to 25 in every place a number can stand, in source order.
const std::string numbers_everywhere =
    "const int N = 1, M[2] = {3, 4};\n"
    "int g[5][6] = {{7}, {}, 8};\n"
    "int f(int a[][9]) {\n"
    "  if (10 < a[11][12] && !13 || 14) return (15 + -16) * 17;\n"
    "  else while (18) { a[19][20] = f(21, 22 / 23 % 24); }\n"
    "  { return 25; }\n"
    "}\n";

// Overrides Number alone and notes each number's text; with `skip_conditions`
// also Cond, without walking into it.
class NumberLister : public RecursiveVisitor {
public:
    NumberLister(const sysy::SourceFile& source, bool skip_conditions, WalkOrder order = WalkOrder::source)
        : RecursiveVisitor(order), source_(source), skip_conditions_(skip_conditions) {}
    std::vector<int> numbers;

    void visitNumber(Number& node) override { numbers.push_back(std::stoi(std::string(source_.text_of(node.range)))); }
    void visitCond(Cond& node) override {
        if (!skip_conditions_) walk(node);
    }

private:
    const sysy::SourceFile& source_;
    bool skip_conditions_;
};

TEST(RecursiveVisitor, OverridingOneClassReachesEveryNodeOfIt) {
    sysy::ParseResult result = sysy::parse_text(numbers_everywhere);
    ASSERT_TRUE(result.ok());
    NumberLister lister(*result.source, false);
    result.tree->accept(lister);
    // Children in the order of their text.
    std::vector<int> in_order(25);
    for (int i = 0; i < 25; ++i) in_order[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(lister.numbers, in_order);
    EXPECT_EQ(count_nodes(*result.tree)["Number"], 25);
}

TEST(RecursiveVisitor, WalksInDeclarationOrderWhenAsked) {
    sysy::ParseResult result = sysy::parse_text(numbers_everywhere);
    ASSERT_TRUE(result.ok());
    NumberLister lister(*result.source, false, WalkOrder::declaration);
    result.tree->accept(lister);
    // Children in member order: the two-operand levels give their right
    // operand first.
    EXPECT_EQ(lister.numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 13, 11, 12, 10, 17, 16, 15, 18, 19,
                                                20, 21, 24, 23, 22, 25}));
}

TEST(RecursiveVisitor, AnOperationThatDoesNotWalkPrunesItsSubtree) {
    sysy::ParseResult result = sysy::parse_text(numbers_everywhere);
    ASSERT_TRUE(result.ok());
    NumberLister lister(*result.source, true);
    result.tree->accept(lister);
    std::sort(lister.numbers.begin(), lister.numbers.end());
    EXPECT_EQ(lister.numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25}));
}

// ---- Release ----

// Releasing a tree is a loop: on a thread whose stack holds only a few
// thousand frames, a tree 200 000 levels deep goes, as a whole and through
// the last handle of a deep subtree.
TEST(TreeRelease, AVeryDeepTreeGoesOnASmallStack) {
    const int depth = 200000;
    const size_t small_stack = 256 << 10;
    const std::string sources[] = {
        "int main() { return " + repeat("(", depth) + "1" + repeat(")", depth) + "; }",
        "int main() { return 1" + repeat("+1", depth) + "; }",
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(0, 40));
        sysy::ParseResult result = sysy::parse_text(source);
        ASSERT_TRUE(result.ok());
        std::string error;
        EXPECT_TRUE(run_with_stack(small_stack, [&] { result.tree.reset(); }, error)) << error;
        EXPECT_FALSE(result.tree);

        result = sysy::parse_text(source);
        ASSERT_TRUE(result.ok());
        Handle<Exp> deep = result.tree->declDefList.at(0)->funcDef->block->blockItemList.at(0)->stmt->returnStmt->exp;
        result.tree.reset();
        EXPECT_EQ(deep.use_count(), 1);
        EXPECT_TRUE(run_with_stack(small_stack, [&] { deep.reset(); }, error)) << error;
    }
}

}  // namespace
