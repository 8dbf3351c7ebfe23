// What a later stage builds on besides the Visitor: each node's kind, the
// visitor that returns a value, the walk in source order, and finding nodes
// by offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "deep_stack.h"
#include "frontend.h"
#include "node_lookup.h"
#include "node_visitor.h"
#include "recursive_visitor.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::FoundNode;
using testing_support::nodes_of;
using testing_support::repeat;

namespace {

// Every class in one small program (but the list classes, which never stay
// in a tree).
const std::string every_class =
    "const int N = 1, M[2] = {3, 4};\n"
    "float g[5][6] = {{7}, {}, 8.5};\n"
    "int f(int a[][9], float x) {\n"
    "  if (10 < a[1][2] && !3 == 4 || 5 >= 6) return (15 + -16) * 17;\n"
    "  else while (18) { a[1][2] = f(a, 22 / 23 % 24); break; continue; }\n"
    "  putf(\"%d\", 1); ;\n"
    "  { return; }\n"
    "}\n";

// ---- The node's kind ----

// Says which Visitor operation accept() called.
class Dispatched : public Visitor {
public:
    std::string name;
#define SYSY_NOTE(Name) \
    void visit##Name(::Name&) override { name = #Name; }
    SYSY_NODE_CLASSES(SYSY_NOTE)
#undef SYSY_NOTE
};

TEST(NodeKind, IsTheClassAcceptDispatchesTo) {
    sysy::ParseResult result = sysy::parse_text(every_class);
    ASSERT_TRUE(result.ok());
    std::set<std::string> seen;
    for (const FoundNode& found : nodes_of(*result.tree)) {
        Dispatched dispatched;
        found.node->accept(dispatched);
        EXPECT_EQ(node_kind_name(found.node->node_kind()), dispatched.name);
        EXPECT_EQ(found.kind, dispatched.name);
        seen.insert(dispatched.name);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(node_kind_count - 7)) << "the program lacks a class";
}

TEST(NodeKind, HasOneEnumeratorPerClassInListOrder) {
    int index = 0;
    std::set<std::string> names;
#define SYSY_CHECK_KIND(Name)                                                  \
    EXPECT_EQ(static_cast<int>(NodeKind::Name), index++) << #Name;             \
    EXPECT_EQ(::Name::class_kind, NodeKind::Name) << #Name;                    \
    EXPECT_STREQ(node_kind_name(NodeKind::Name), #Name);                       \
    {                                                                          \
        ::Name node{};                                                         \
        EXPECT_EQ(node.node_kind(), NodeKind::Name) << #Name;                  \
    }                                                                          \
    names.insert(#Name);
    SYSY_NODE_CLASSES(SYSY_CHECK_KIND)
#undef SYSY_CHECK_KIND
    EXPECT_EQ(index, node_kind_count);
    EXPECT_EQ(names.size(), static_cast<size_t>(node_kind_count));
}

TEST(NodeKind, CastsFindTheirClassOnly) {
    AddExp add;
    MulExp mul;
    TreeNode* nodes[] = {&add, &mul, nullptr};
    EXPECT_EQ(node_cast<AddExp>(nodes[0]), &add);
    EXPECT_EQ(node_cast<AddExp>(nodes[1]), nullptr);
    EXPECT_EQ(node_cast<AddExp>(nodes[2]), nullptr);
    EXPECT_EQ(node_cast<MulExp>(static_cast<const TreeNode*>(nodes[1])), &mul);
    EXPECT_TRUE(node_is<AddExp>(add));
    EXPECT_FALSE(node_is<AddExp>(mul));
}

// The alternative accessors stay beside the class kind.
TEST(NodeKind, LeavesTheAlternativeAccessorsAsTheyAre) {
    Stmt stmt;
    stmt.breakStmt = std::make_shared<BreakStmt>();
    EXPECT_EQ(stmt.kind(), Stmt::Kind::Break);
    EXPECT_EQ(stmt.node_kind(), NodeKind::Stmt);
    BlockItem empty;
    EXPECT_EQ(empty.kind(), BlockItem::Kind::Empty);
}

// ---- Expressions with known values, from a seed ----

// A random expression over distinct increasing literals (1, 2, 3, ... in the
// order of the text), written with only the parentheses its shape needs, and
// its value as C computes it on 32-bit int. SysY takes comparisons and
// logical operators only at the top of a condition, never inside
// parentheses: make(depth, 0) is a condition, make(depth, 4) an expression.
class ExpressionMaker {
public:
    explicit ExpressionMaker(uint32_t seed) : random_(seed) {}

    struct Made {
        std::string text;
        int32_t value;
        int level;  // 0 || 1 && 2 == != 3 < >= 4 + - 5 * / % 6 unary 7 primary
    };

    // An expression whose operator binds at `lowest` or tighter.
    Made make(int depth, int lowest) {
        if (depth == 0 || pick(5) == 0) return literal();
        static const struct {
            const char* op;
            int level;
        } ops[] = {{"||", 0}, {"&&", 1}, {"==", 2}, {"!=", 2}, {"<", 3}, {">=", 3},
                   {"+", 4},  {"-", 4},  {"*", 5},  {"%", 5},  {"/", 5}};
        size_t first = 0;
        while (ops[first].level < lowest) ++first;
        size_t choice = first + static_cast<size_t>(pick(sizeof ops / sizeof ops[0] - first + 1));
        if (choice == sizeof ops / sizeof ops[0]) {
            Made inner = make(depth - 1, 4);
            const char* op = pick(2) ? "-" : "!";
            std::string text = std::string(op) + (inner.level < 6 ? "(" + inner.text + ")" : inner.text);
            int32_t value = op[0] == '-' ? static_cast<int32_t>(0u - static_cast<uint32_t>(inner.value)) : !inner.value;
            return {text, value, 6};
        }
        const auto& op = ops[choice];
        // Below a comparison only arithmetic can be parenthesised; a left
        // operand binds at the operator's level or tighter, a right one tighter.
        Made left = make(depth - 1, std::min(op.level, 4));
        Made right = make(depth - 1, std::min(op.level + 1, 4));
        std::string text = (left.level < op.level ? "(" + left.text + ")" : left.text) + " " + op.op + " " +
                           (right.level <= op.level ? "(" + right.text + ")" : right.text);
        return {text, apply(op.op, left.value, right.value), op.level};
    }

    void reset_literals() { next_ = 1; }
    int literals() const { return next_ - 1; }

private:
    std::mt19937 random_;
    int next_ = 1;

    int pick(size_t n) { return static_cast<int>(random_() % n); }
    Made literal() {
        int n = next_++;
        return {std::to_string(n), n, 7};
    }
    static int32_t apply(const std::string& op, int32_t a, int32_t b) {
        auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
        if (op == "||") return a || b;
        if (op == "&&") return a && b;
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "<") return a < b;
        if (op == ">=") return a >= b;
        if (op == "+") return wrap(int64_t(a) + b);
        if (op == "-") return wrap(int64_t(a) - b);
        if (op == "*") return wrap(int64_t(a) * b);
        if (b == 0 || (a == INT32_MIN && b == -1)) return 0;  // as the evaluator below defines it
        return op == "/" ? a / b : a % b;
    }
};

// An evaluator of the kind a stage writes: one returning operation per
// class of expression.
class Evaluator : public NodeVisitor<Evaluator, int32_t> {
public:
    int32_t visitExp(Exp& n) { return visit(n.addExp); }
    int32_t visitCond(Cond& n) { return visit(n.lOrExp); }
    int32_t visitPrimaryExp(PrimaryExp& n) { return n.exp ? visit(n.exp) : visit(n.number); }
    int32_t visitNumber(Number& n) { return n.intNum; }
    int32_t visitUnaryExp(UnaryExp& n) {
        if (!n.unaryOp) return visit(n.primaryExp);
        int32_t v = visit(n.unaryExp);
        switch (n.unaryOp->op) {
        case OP_NEG: return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
        case OP_NOT: return !v;
        default: return v;
        }
    }
    int32_t visitMulExp(MulExp& n) {
        if (!n.mulExp) return visit(n.unaryExp);
        int32_t a = visit(n.mulExp), b = visit(n.unaryExp);
        if (n.op == OP_MUL) return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
        if (b == 0 || (a == INT32_MIN && b == -1)) return 0;
        return n.op == OP_DIV ? a / b : a % b;
    }
    int32_t visitAddExp(AddExp& n) {
        if (!n.addExp) return visit(n.mulExp);
        uint32_t a = static_cast<uint32_t>(visit(n.addExp)), b = static_cast<uint32_t>(visit(n.mulExp));
        return static_cast<int32_t>(n.op == OP_ADD ? a + b : a - b);
    }
    int32_t visitRelExp(RelExp& n) {
        if (!n.relExp) return visit(n.addExp);
        int32_t a = visit(n.relExp), b = visit(n.addExp);
        switch (n.op) {
        case OP_LT: return a < b;
        case OP_GT: return a > b;
        case OP_LE: return a <= b;
        default: return a >= b;
        }
    }
    int32_t visitEqExp(EqExp& n) {
        if (!n.eqExp) return visit(n.relExp);
        int32_t a = visit(n.eqExp), b = visit(n.relExp);
        return n.op == OP_EQU ? a == b : a != b;
    }
    int32_t visitLAndExp(LAndExp& n) { return n.lAndExp ? visit(n.lAndExp) && visit(n.eqExp) : visit(n.eqExp); }
    int32_t visitLOrExp(LOrExp& n) { return n.lOrExp ? visit(n.lOrExp) || visit(n.lAndExp) : visit(n.lAndExp); }
    // Anything else: no value.
    int32_t visitNode(TreeNode&) { return -12345; }
};

SelectStmt& first_if(const sysy::ParseResult& result) {
    return *result.tree->declDefList.at(0)->funcDef->block->blockItemList.at(0)->stmt->selectStmt;
}

Exp& returned(const sysy::ParseResult& result) {
    return *result.tree->declDefList.at(0)->funcDef->block->blockItemList.at(0)->stmt->returnStmt->exp;
}

// Notes the literals in the order the walk reaches them.
class NumberOrder : public RecursiveVisitor {
public:
    using RecursiveVisitor::RecursiveVisitor;
    std::vector<int> numbers;
    void visitNumber(Number& node) override { numbers.push_back(node.intNum); }
};

TEST(NodeVisitor, EvaluatesSeededExpressionsAsC) {
    ExpressionMaker maker(20261221);
    for (int i = 0; i < 300; ++i) {
        maker.reset_literals();
        bool condition = i % 2;
        ExpressionMaker::Made made = maker.make(1 + i % 7, condition ? 0 : 4);
        SCOPED_TRACE(made.text);
        sysy::ParseResult result = sysy::parse_text(condition ? "int main() { if (" + made.text + ") ; }"
                                                              : "int main() { return " + made.text + "; }");
        ASSERT_TRUE(result.ok());
        TreeNode& top = condition ? static_cast<TreeNode&>(*first_if(result).cond)
                                  : static_cast<TreeNode&>(returned(result));
        EXPECT_EQ(Evaluator().visit(top), made.value);
    }
}

TEST(NodeVisitor, SendsAClassWithoutItsOwnOperationToVisitNode) {
    sysy::ParseResult result = sysy::parse_text("int main() { return 1; }");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(Evaluator().visit(*result.tree), -12345);
    Handle<Exp> none;
    EXPECT_EQ(Evaluator().visit(none), 0);  // an empty handle: RetTy()
}

// Extra parameters reach every operation, as clang's ParamTys do; a
// reference result comes back as the same object.
class Depths : public NodeVisitor<Depths, std::vector<int>&, int> {
public:
    std::vector<int> seen;
    std::vector<int>& visitNode(TreeNode& node, int depth) {
        seen.push_back(depth);
        sysy::for_each_child(node, [&](TreeNode& child) { visit(child, depth + 1); });
        return seen;
    }
};

TEST(NodeVisitor, PassesParametersAndReferences) {
    sysy::ParseResult result = sysy::parse_text("int a; int b;");
    ASSERT_TRUE(result.ok());
    Depths depths;
    std::vector<int>& all = depths.visit(*result.tree, 0);
    EXPECT_EQ(&all, &depths.seen);
    // CompUnit, then DeclDef > VarDecl > DefType, VarDef twice.
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, 3, 1, 2, 3, 3}));
}

// 200,000 terms chain 200,000 levels deep; on a 256 KiB stack the visits
// move onto fresh stacks, results and all.
TEST(NodeVisitor, EvaluatesAVeryLongChainOnASmallStack) {
    const int terms = 200000;
    sysy::ParseResult result = sysy::parse_text("int main() { return 1" + repeat(" + 1", terms - 1) + "; }");
    ASSERT_TRUE(result.ok());
    int32_t value = 0;
    std::string error;
    ASSERT_TRUE(run_with_stack(256 << 10, [&] { value = Evaluator().visit(returned(result)); }, error)) << error;
    EXPECT_EQ(value, terms);
}

// ---- The walk in source order ----

TEST(RecursiveVisitor, WalksSeededExpressionsInSourceOrder) {
    ExpressionMaker maker(7);
    for (int i = 0; i < 200; ++i) {
        maker.reset_literals();  // the literals count on from the condition into the return
        ExpressionMaker::Made condition = maker.make(1 + i % 6, 0);
        ExpressionMaker::Made made = maker.make(1 + i % 6, 4);
        SCOPED_TRACE(condition.text + " / " + made.text);
        sysy::ParseResult result =
            sysy::parse_text("int main() { if (" + condition.text + ") return " + made.text + "; }");
        ASSERT_TRUE(result.ok());
        NumberOrder order;
        result.tree->accept(order);
        ASSERT_FALSE(order.numbers.empty());
        std::vector<int> expected(order.numbers.size());
        for (size_t k = 0; k < expected.size(); ++k) expected[k] = static_cast<int>(k + 1);
        EXPECT_EQ(order.numbers, expected);
        EXPECT_EQ(static_cast<int>(order.numbers.size()), maker.literals());
    }
}

// ---- Children and lookup ----

TEST(ForEachChild, GivesEveryChildInSourceOrder) {
    sysy::ParseResult result = sysy::parse_text(every_class);
    ASSERT_TRUE(result.ok());
    std::vector<FoundNode> all = nodes_of(*result.tree);
    size_t children = 0;
    for (const FoundNode& found : all) {
        std::vector<TreeNode*> mine;
        sysy::for_each_child(*found.node, [&](TreeNode& child) { mine.push_back(&child); });
        children += mine.size();
        for (size_t i = 1; i < mine.size(); ++i)
            EXPECT_LE(mine[i - 1]->range.end, mine[i]->range.begin) << found.kind << " at " << found.node->range.begin;
    }
    EXPECT_EQ(children + 1, all.size());  // every node but the root is someone's child
}

// The nodes covering `offset`, found by looking at every node.
std::vector<TreeNode*> covering(const std::vector<FoundNode>& all, uint32_t offset) {
    std::vector<TreeNode*> found;
    for (const FoundNode& node : all)
        if (node.node->range.begin <= offset && offset < node.node->range.end) found.push_back(node.node);
    return found;
}

void expect_lookup_agrees(const std::string& text, const std::vector<uint32_t>& offsets) {
    sysy::ParseResult result = sysy::parse_text(text);
    if (!result.tree) return;  // some corpus programs are not SysY
    std::vector<FoundNode> all = nodes_of(*result.tree);
    for (uint32_t offset : offsets) {
        std::vector<TreeNode*> chain = sysy::nodes_at(*result.tree, offset);
        ASSERT_EQ(chain, covering(all, offset)) << "at offset " << offset;
        EXPECT_EQ(sysy::node_at(*result.tree, offset), chain.empty() ? nullptr : chain.back());
    }
}

TEST(NodeLookup, FindsEveryNodeCoveringAnOffsetOutermostFirst) {
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i <= every_class.size() + 2; ++i) offsets.push_back(i);
    expect_lookup_agrees(every_class, offsets);
}

TEST(NodeLookup, NamesTheInnermostNode) {
    const std::string text = "int main() {\n  return f(1) - a[2];\n}\n";
    sysy::ParseResult result = sysy::parse_text(text);
    ASSERT_TRUE(result.ok());
    const struct {
        const char* at;
        NodeKind innermost;
        size_t depth;  // length of the chain
    } cases[] = {
        {"int", NodeKind::DefType, 4},  {"main", NodeKind::FuncDef, 3}, {"(1)", NodeKind::UnaryExp, 12},
        {"1)", NodeKind::Number, 19},   {" - ", NodeKind::AddExp, 9},   {"a[", NodeKind::LVal, 13},
        {"2]", NodeKind::Number, 19},   {";", NodeKind::ReturnStmt, 7}, {"\n}", NodeKind::Block, 4},
    };
    for (const auto& c : cases) {
        uint32_t offset = static_cast<uint32_t>(text.find(c.at));
        std::vector<TreeNode*> chain = sysy::nodes_at(*result.tree, offset);
        ASSERT_FALSE(chain.empty()) << c.at;
        EXPECT_EQ(chain.front(), result.tree.get());
        EXPECT_EQ(node_kind_name(chain.back()->node_kind()), std::string(node_kind_name(c.innermost))) << c.at;
        EXPECT_EQ(chain.size(), c.depth) << c.at;
    }
    // Before the first item and past the last there is nothing.
    sysy::ParseResult spaced = sysy::parse_text("  int a;  ");
    EXPECT_TRUE(sysy::nodes_at(*spaced.tree, 0).empty());
    EXPECT_TRUE(sysy::nodes_at(*spaced.tree, 8).empty());
    EXPECT_EQ(sysy::node_at(*spaced.tree, 100000), nullptr);
}

// Every corpus program at offsets from a seed: the same chain as a look at
// every node.
TEST(NodeLookup, AgreesWithALookAtEveryNodeOnTheCorpus) {
    fs::path programs = fs::path(SYSY_CORPUS_DIR) / "programs";
    if (!fs::is_directory(programs)) GTEST_SKIP() << "no corpus at " << SYSY_CORPUS_DIR;
    std::mt19937 random(467);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(programs)) {
        if (entry.path().extension() != ".sy") continue;
        std::string text = testing_support::read_file(entry.path().string());
        if (text.empty()) continue;
        std::vector<uint32_t> offsets;
        for (int i = 0; i < 40; ++i) offsets.push_back(static_cast<uint32_t>(random() % text.size()));
        SCOPED_TRACE(entry.path().string());
        expect_lookup_agrees(text, offsets);
        ++files;
    }
    EXPECT_GT(files, 400);
}

// The lookup is a loop: a chain 200,000 levels deep on a 256 KiB stack.
TEST(NodeLookup, GoesAsDeepAsTheTree) {
    const int depth = 100000;
    std::string text = "int main() { return " + repeat("(", depth) + "7" + repeat(")", depth) + "; }";
    sysy::ParseResult result = sysy::parse_text(text);
    ASSERT_TRUE(result.ok());
    std::vector<TreeNode*> chain;
    std::string error;
    ASSERT_TRUE(run_with_stack(256 << 10, [&] { chain = sysy::nodes_at(*result.tree, text.find('7')); }, error))
        << error;
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.back()->node_kind(), NodeKind::Number);
    EXPECT_GT(chain.size(), static_cast<size_t>(5 * depth));
}

}  // namespace
