// The visitors over const nodes: ConstNodeVisitor reaches the operation of
// each class as NodeVisitor does, ConstRecursiveVisitor meets the nodes
// RecursiveVisitor meets in the same order, and both take what the semantic
// model hands out (const nodes) without a cast.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "all_nodes.h"
#include "deep_stack.h"
#include "frontend.h"
#include "node_visitor.h"
#include "recursive_visitor.h"
#include "semantic_model.h"
#include "test_support.h"

namespace {

// Every class in one program (but the list classes, which never stay in a
// tree), and both walk orders at every two-operand level.
const std::string every_class =
    "const int N = 1, M[2] = {3, 4};\n"
    "float g[5][6] = {{7}, {}, 8.5};\n"
    "int f(int a[][9], float x) {\n"
    "  if (10 < a[1][2] && !3 == 4 || 5 >= 6 || 7 != 8 && 9) return (15 + -16) * 17 - 18 % 19;\n"
    "  else while (18) { a[1][2] = f(a, 22 / 23 % 24); break; continue; }\n"
    "  putf(\"%d\", 1); ;\n"
    "  { return; }\n"
    "}\n";

// The class a visit reached, by its operation's name; visitNode is never
// reached when every class has one.
class ClassName : public ConstNodeVisitor<ClassName, std::string> {
public:
#define SYSY_NAME(Name) \
    std::string visit##Name(const ::Name&) { return #Name; }
    SYSY_NODE_CLASSES(SYSY_NAME)
#undef SYSY_NAME
    std::string visitNode(const TreeNode&) { return "none"; }
};

TEST(ConstNodeVisitor, ReachesTheOperationOfEachClass) {
    sysy::ParseResult result = sysy::parse_text(every_class);
    ASSERT_TRUE(result.ok());
    testing_support::AllNodes all;
    result.tree->accept(all);
    for (const TreeNode* node : all.nodes) EXPECT_EQ(ClassName().visit(*node), node_kind_name(node->node_kind()));
    const TreeNode* none = nullptr;
    EXPECT_EQ(ClassName().visit(none), "");  // a null node: RetTy()
    EXPECT_EQ(ClassName().visit(Handle<Exp>()), "");
}

// An evaluator over const nodes, with a parameter to every operation and a
// class (Number) left to visitNode's default of the stage's own.
class ConstEvaluator : public ConstNodeVisitor<ConstEvaluator, int64_t, int> {
public:
    int64_t visitExp(const Exp& n, int scale) { return visit(n.addExp, scale); }
    int64_t visitConstExp(const ConstExp& n, int scale) { return visit(n.addExp, scale); }
    int64_t visitAddExp(const AddExp& n, int scale) {
        if (!n.addExp) return visit(n.mulExp, scale);
        int64_t a = visit(n.addExp, scale), b = visit(n.mulExp, scale);
        return n.op == OP_ADD ? a + b : a - b;
    }
    int64_t visitMulExp(const MulExp& n, int scale) {
        if (!n.mulExp) return visit(n.unaryExp, scale);
        // A product of two scaled values carries the scale twice.
        int64_t a = visit(n.mulExp, scale), b = visit(n.unaryExp, scale);
        return n.op == OP_MUL ? a * b / scale : n.op == OP_DIV ? a * scale / b : a % b;
    }
    int64_t visitUnaryExp(const UnaryExp& n, int scale) {
        if (!n.unaryOp) return visit(n.primaryExp, scale);
        int64_t v = visit(n.unaryExp, scale);
        return n.unaryOp->op == OP_NEG ? -v : v;
    }
    int64_t visitPrimaryExp(const PrimaryExp& n, int scale) {
        return n.exp ? visit(n.exp, scale) : visit(n.number, scale);
    }
    int64_t visitNode(const TreeNode& n, int scale) {
        const Number* number = node_cast<Number>(&n);
        return number ? int64_t(number->intNum) * scale : INT64_MIN;
    }
};

TEST(ConstNodeVisitor, EvaluatesWhatTheSemanticModelHandsOut) {
    sysy::ParseResult result = sysy::parse_text(
        "const int a[4] = {1 + 2, 3 * 4 - 5, -(6 + 7), 17 % 5};\n"
        "float f = 3;\n");
    ASSERT_TRUE(result.ok());
    sysy::SemanticModel model = sysy::analyze(result);
    const CompUnit& tree = *result.tree;
    const ConstDef& a = *tree.declDefList[0]->constDecl->constDefList[0];
    const std::vector<sysy::InitializerElement>* elements = model.initializer_of(a);
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 4u);
    for (const sysy::InitializerElement& element : *elements) {
        auto value = model.value_of(*element.expression);
        ASSERT_TRUE(value);
        EXPECT_EQ(ConstEvaluator().visit(element.expression, 1), value->as_int());
        EXPECT_EQ(ConstEvaluator().visit(*element.expression, 10), 10 * value->as_int());
    }
    // `3` becomes a float: the conversion's expression, and the node that
    // holds its facts, are const nodes too.
    ASSERT_EQ(model.conversions().size(), 1u);
    const TreeNode* converted = model.conversions()[0].expression;
    EXPECT_EQ(ConstEvaluator().visit(converted, 1), 3);
    EXPECT_EQ(ClassName().visit(sysy::SemanticModel::resolve(*converted)), "Number");
}

// The order of a const walk, by node, beside the plain one's (AllNodes).
class ConstTrail : public ConstRecursiveVisitor {
public:
    using ConstRecursiveVisitor::ConstRecursiveVisitor;
    std::vector<const TreeNode*> met;
#define SYSY_NOTE(Name)                             \
    void visit##Name(const ::Name& node) override { \
        met.push_back(&node);                       \
        walk(node);                                 \
    }
    SYSY_NODE_CLASSES(SYSY_NOTE)
#undef SYSY_NOTE
};

TEST(ConstRecursiveVisitor, MeetsTheNodesOfTheWalkInItsOrder) {
    sysy::ParseResult result = sysy::parse_text(every_class);
    ASSERT_TRUE(result.ok());
    const CompUnit& tree = *result.tree;
    for (WalkOrder order : {WalkOrder::source, WalkOrder::declaration}) {
        testing_support::AllNodes plain(order);
        result.tree->accept(plain);
        ConstTrail constant(order);
        constant.visit(tree);
        EXPECT_EQ(constant.walk_order(), order);
        EXPECT_EQ(constant.met, std::vector<const TreeNode*>(plain.nodes.begin(), plain.nodes.end()));
    }
    // The orders differ (the two-operand levels), so both were tried.
    testing_support::AllNodes source, declaration(WalkOrder::declaration);
    result.tree->accept(source);
    result.tree->accept(declaration);
    EXPECT_NE(source.nodes, declaration.nodes);
}

// Overriding one class, the others walk by default: the literals of a
// const tree in the order they are written.
TEST(ConstRecursiveVisitor, WalksByDefaultWhereAStageDoesNotOverride) {
    struct Literals : ConstRecursiveVisitor {
        std::vector<int> found;
        void visitNumber(const Number& n) override { found.push_back(n.intNum); }
    } literals;
    sysy::ParseResult result = sysy::parse_text("int main() { return 1 - 2 * 3 + f(4, 5) - -6; }");
    ASSERT_TRUE(result.ok());
    const TreeNode& root = *result.tree;
    literals.visit(root);
    EXPECT_EQ(literals.found, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// 200,000 terms chain 200,000 levels deep; on a 256 KiB stack both const
// visitors move onto fresh stacks.
TEST(ConstVisitors, GoAsDeepAsAVeryLongChainOnASmallStack) {
    const int terms = 200000;
    sysy::ParseResult result =
        sysy::parse_text("int main() { return 1" + testing_support::repeat(" + 1", terms - 1) + "; }");
    ASSERT_TRUE(result.ok());
    const Exp& returned =
        *result.tree->declDefList[0]->funcDef->block->blockItemList[0]->stmt->returnStmt->exp;
    struct Count : ConstRecursiveVisitor {
        int numbers = 0;
        void visitNumber(const Number&) override { ++numbers; }
    } count;
    int64_t value = 0;
    std::string error;
    ASSERT_TRUE(run_with_stack(256 << 10, [&] {
        value = ConstEvaluator().visit(returned, 1);
        count.visit(returned);
    }, error)) << error;
    EXPECT_EQ(value, terms);
    EXPECT_EQ(count.numbers, terms);
}

}  // namespace
