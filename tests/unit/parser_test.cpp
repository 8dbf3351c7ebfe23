// What the grammar accepts, the shape of the trees it builds, and the
// wording of its syntax errors.
#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::count_nodes;
using testing_support::first_statement;
using testing_support::parse_body;
using testing_support::parse_source;
using testing_support::Parsed;

namespace {

// The message of the one syntax error line, without its location.
std::string error_message(const std::string& source) {
    Parsed parsed = parse_source(source);
    // A failed parse leaves no tree. The source is printed with the failure, so a text that parses
    // unexpectedly can be found among the cases.
    EXPECT_EQ(parsed.root, nullptr) << source;
    // The first colon and space end the location: "1.1-7: syntax error, ..." gives "syntax error,
    // ...". Everything behind them is kept, line end and further error lines included, so a second
    // message makes the comparison fail.
    auto colon = parsed.err.find(": ");
    return colon == std::string::npos ? parsed.err : parsed.err.substr(colon + 2);
}

// The message is written without location and line end; the test adds the line end before
// comparing.
struct ErrorCase {
    const char* source;
    const char* message;
};

class SyntaxError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxError, IsReportedAtTheOffendingToken) {
    EXPECT_EQ(error_message(GetParam().source), std::string(GetParam().message) + "\n");
}

// Messages are compared whole, so a grammar change that alters the tokens possible at one point
// shows here. Some cases turn on where the error falls: in "int f(void) {}" void passes as a
// parameter's type and the missing name is noticed at the parenthesis; in "int x-2147483648;" the
// scanner takes the minus and the digits as one INTCONST. Cases are named by position, so one
// inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Grammar, SyntaxError,
    ::testing::Values(
        ErrorCase{"", "syntax error, unexpected END, expecting VOID or INT or FLOAT or CONST"},
        ErrorCase{"x = 1;", "syntax error, unexpected IDENTIFIER, expecting VOID or INT or FLOAT or CONST"},
        ErrorCase{"const int x;", "syntax error, unexpected SEMICOLON, expecting ASSIGN or MLB"},
        ErrorCase{"int f(void) {}", "syntax error, unexpected RB, expecting IDENTIFIER"},
        ErrorCase{"int f();", "syntax error, unexpected SEMICOLON, expecting BLB"},
        ErrorCase{"int f(int a[3]) {}", "syntax error, unexpected INTCONST, expecting MRB"},
        ErrorCase{"int a[2] = {1,};", "syntax error, unexpected BRB"},
        ErrorCase{"int a[] = {1};", "syntax error, unexpected MRB"},
        ErrorCase{"int a[2 < 3];", "syntax error, unexpected LT, expecting MRB"},
        ErrorCase{"int main() { x = a < b; }", "syntax error, unexpected LT, expecting SEMICOLON"},
        ErrorCase{"int main() { if ((a < b) && c) ; }", "syntax error, unexpected LT, expecting RB"},
        ErrorCase{"int main() { if (x = 1) ; }", "syntax error, unexpected ASSIGN, expecting RB"},
        ErrorCase{"int main() { x = 1 }", "syntax error, unexpected BRB, expecting SEMICOLON"},
        ErrorCase{"int main() { x = y = 1; }", "syntax error, unexpected ASSIGN, expecting SEMICOLON"},
        ErrorCase{"int main() { f() = 1; }", "syntax error, unexpected ASSIGN, expecting SEMICOLON"},
        ErrorCase{"int main() { else x = 1; }", "syntax error, unexpected ELSE"},
        ErrorCase{"int main() { return 0; ", "syntax error, unexpected END"},
        ErrorCase{"int int", "syntax error, unexpected INT, expecting IDENTIFIER"},
        ErrorCase{"int main() { if (x) }", "syntax error, unexpected BRB"},
        ErrorCase{"int x-2147483648;", "syntax error, unexpected INTCONST, expecting SEMICOLON or COMMA"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Each of the three declarations is wrong, yet one line is expected: the parse gives up at the
// first. The range starts at column 1, with the declaration, and ends at column 7, where the
// offending second word ends.
TEST(SyntaxError, OnlyTheFirstIsReported) {
    Parsed parsed = parse_source("int int; int int; float float;");
    EXPECT_EQ(parsed.root, nullptr);
    EXPECT_EQ(parsed.err, "1.1-7: syntax error, unexpected INT, expecting IDENTIFIER\n");
}

// The parse settles form, not meaning: a braced scalar, an array set from a plain value, a size
// that is a variable, a void variable, break outside a loop and a string in a sum all build a
// tree. Code that walks the tree cannot take these for excluded.
TEST(Grammar, AcceptsTheLooseDeclarationForms) {
    for (const char* source : {"int a = {1};", "int a[2] = 1;", "int a[n];", "void x;", "const void c = 1;",
                               "int f(int a[][n + 1]) {}", "int a[2][2] = {1, {}, {2}};",
                               "int main() { break; continue; return; }", "int g() { x = !a; y = \"s\" + 1; }"}) {
        Parsed parsed = parse_source(source);
        EXPECT_NE(parsed.root, nullptr) << source << ": " << parsed.err;
    }
}

TEST(Grammar, TopLevelItemsKeepSourceOrder) {
    Parsed parsed = parse_source("int a; const int b = 1; void f() {} float c;");
    ASSERT_NE(parsed.root, nullptr);
    auto& items = parsed.root->declDefList;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0]->varDecl);
    EXPECT_TRUE(items[1]->constDecl);
    EXPECT_TRUE(items[2]->funcDef);
    EXPECT_EQ(items[3]->varDecl->defType->type, TYPE_FLOAT);
}

TEST(Grammar, DeclarationListsAndInitialisers) {
    Parsed parsed = parse_source("int a, b[2] = {1, 2}, c; int d[2][2] = {1, {}, {2}};");
    ASSERT_NE(parsed.root, nullptr);
    auto& decl = *parsed.root->declDefList[0]->varDecl;
    EXPECT_EQ(decl.defType->type, TYPE_INT);
    ASSERT_EQ(decl.varDefList.size(), 3u);
    EXPECT_EQ(decl.varDefList[0]->identifier, "a");
    // One expression for each dimension, so b[2] has one.
    EXPECT_EQ(decl.varDefList[1]->constExpList.size(), 1u);
    EXPECT_TRUE(decl.varDefList[1]->initVal);
    EXPECT_FALSE(decl.varDefList[2]->initVal);
    // For {1, {}, {2}}: a value sets exp, braces fill initValList, and empty braces do neither. An
    // element without exp is therefore a braced list, possibly an empty one.
    auto& init = *parsed.root->declDefList[1]->varDecl->varDefList[0]->initVal;
    ASSERT_EQ(init.initValList.size(), 3u);
    EXPECT_TRUE(init.initValList[0]->exp);
    EXPECT_FALSE(init.initValList[1]->exp);
    EXPECT_TRUE(init.initValList[1]->initValList.empty());
    EXPECT_EQ(init.initValList[2]->initValList.size(), 1u);
}

TEST(Grammar, Parameters) {
    Parsed parsed = parse_source("int f(int a[][n + 1], int b[], float x) {}");
    ASSERT_NE(parsed.root, nullptr);
    auto& params = parsed.root->declDefList[0]->funcDef->funcFParams->funcFParamList;
    ASSERT_EQ(params.size(), 3u);
    // The empty first brackets are recorded by isArray alone; expList holds the dimensions after
    // them. Thus a[][n + 1] has one expression and b[] none, and an empty expList does not mean a
    // scalar.
    EXPECT_TRUE(params[0]->isArray);
    EXPECT_EQ(params[0]->expList.size(), 1u);
    EXPECT_TRUE(params[1]->isArray);
    EXPECT_TRUE(params[1]->expList.empty());
    EXPECT_FALSE(params[2]->isArray);
    EXPECT_EQ(params[2]->defType->type, TYPE_FLOAT);
    Parsed none = parse_source("int main() {}");
    // No parameters means a null handle, not an empty list, while an empty body is a block with no
    // items.
    EXPECT_FALSE(none.root->declDefList[0]->funcDef->funcFParams);
    EXPECT_TRUE(none.root->declDefList[0]->funcDef->block->blockItemList.empty());
}

TEST(Grammar, ElseBelongsToTheNearestIf) {
    Parsed parsed = parse_body("if (a) if (b) x = 1; else x = 2;");
    ASSERT_NE(parsed.root, nullptr);
    auto& outer = *first_statement(parsed).selectStmt;
    // The else went to the inner if, so the outer one has none.
    EXPECT_FALSE(outer.elseStmt);
    auto& inner = *outer.ifStmt->selectStmt;
    EXPECT_TRUE(inner.ifStmt);
    EXPECT_TRUE(inner.elseStmt);
}

TEST(Grammar, EmptyStatementsLeaveEmptyHandles) {
    Parsed parsed = parse_body("; if (c) ; else ; while (c) ;");
    ASSERT_NE(parsed.root, nullptr);
    auto& items = parsed.root->declDefList[0]->funcDef->block->blockItemList;
    ASSERT_EQ(items.size(), 3u);
    // A lone semicolon still takes its place as a block item, but with all its handles null. In
    // the same way "else ;" leaves elseStmt null, just as an if without else does, so the tree
    // does not tell the two apart.
    EXPECT_FALSE(items[0]->stmt || items[0]->constDecl || items[0]->varDecl);
    EXPECT_TRUE(items[1]->stmt->selectStmt->cond);
    EXPECT_FALSE(items[1]->stmt->selectStmt->ifStmt);
    EXPECT_FALSE(items[1]->stmt->selectStmt->elseStmt);
    EXPECT_FALSE(items[2]->stmt->iterationStmt->stmt);
}

TEST(Grammar, InfixChainsLeanLeft) {
    Parsed parsed = parse_body("x = a - b * c - d;");
    ASSERT_NE(parsed.root, nullptr);
    // The tree is (a - (b * c)) - d: the top node holds the last subtraction, with d in mulExp and
    // the rest in addExp. One level down, addExp is the bare a, which has no addExp of its own.
    auto& top = *first_statement(parsed).assignStmt->exp->addExp;
    EXPECT_EQ(top.op, OP_SUB);
    EXPECT_EQ(top.mulExp->unaryExp->primaryExp->lVal->identifier, "d");
    auto& left = *top.addExp;
    EXPECT_EQ(left.op, OP_SUB);
    EXPECT_FALSE(left.addExp->addExp);
    EXPECT_EQ(left.mulExp->op, OP_MUL);
    EXPECT_EQ(left.mulExp->mulExp->unaryExp->primaryExp->lVal->identifier, "b");
}

TEST(Grammar, ConditionPrecedence) {
    Parsed parsed = parse_body("if (a || b && c) ; if (a < b < c) ;");
    ASSERT_NE(parsed.root, nullptr);
    auto& items = parsed.root->declDefList[0]->funcDef->block->blockItemList;
    // Read as a || (b && c): a lies in the inner lOrExp, and lAndExp holds both b and c.
    auto& orExp = *items[0]->stmt->selectStmt->cond->lOrExp;
    ASSERT_TRUE(orExp.lOrExp);
    EXPECT_FALSE(orExp.lOrExp->lOrExp);
    EXPECT_TRUE(orExp.lAndExp->lAndExp);
    // Read as (a < b) < c, hence three nested relExp levels, the innermost being the bare a.
    auto& rel = *items[1]->stmt->selectStmt->cond->lOrExp->lAndExp->eqExp->relExp;
    EXPECT_EQ(rel.op, OP_LT);
    EXPECT_EQ(rel.relExp->op, OP_LT);
    EXPECT_TRUE(rel.relExp->relExp);
    EXPECT_FALSE(rel.relExp->relExp->relExp);
}

TEST(Grammar, PrefixOperatorsBindTightest) {
    Parsed parsed = parse_body("x = -a * b; y = - - z;");
    ASSERT_NE(parsed.root, nullptr);
    auto& items = parsed.root->declDefList[0]->funcDef->block->blockItemList;
    // The product is on top and the minus within its left operand: (-a) * b.
    auto& mul = *items[0]->stmt->assignStmt->exp->addExp->mulExp;
    EXPECT_EQ(mul.op, OP_MUL);
    EXPECT_EQ(mul.mulExp->unaryExp->unaryOp->op, OP_NEG);
    auto& neg = *items[1]->stmt->assignStmt->exp->addExp->mulExp->unaryExp;
    EXPECT_EQ(neg.unaryOp->op, OP_NEG);
    EXPECT_EQ(neg.unaryExp->unaryOp->op, OP_NEG);
    EXPECT_TRUE(neg.unaryExp->unaryExp->primaryExp);
}

TEST(Grammar, CallsSubscriptsAndLiterals) {
    Parsed parsed = parse_body("f(); f(a, b); x = a[i][j + 1]; y = 1 + 2.5;");
    ASSERT_NE(parsed.root, nullptr);
    auto& items = parsed.root->declDefList[0]->funcDef->block->blockItemList;
    auto& bare = *items[0]->stmt->exp->addExp->mulExp->unaryExp;
    EXPECT_EQ(bare.identifier, "f");
    // A call without arguments has a null funcRParams; the identifier on the unary node marks it
    // as a call.
    EXPECT_FALSE(bare.funcRParams);
    EXPECT_EQ(items[1]->stmt->exp->addExp->mulExp->unaryExp->funcRParams->expList.size(), 2u);
    EXPECT_EQ(items[2]->stmt->assignStmt->exp->addExp->mulExp->unaryExp->primaryExp->lVal->expList.size(), 2u);
    auto& sum = *items[3]->stmt->assignStmt->exp->addExp;
    auto& one = *sum.addExp->mulExp->unaryExp->primaryExp->number;
    auto& half = *sum.mulExp->unaryExp->primaryExp->number;
    EXPECT_EQ(one.type, TYPE_INT);
    EXPECT_EQ(one.intNum, 1);
    // A number carries both fields, and the one its type does not use is zero. Exact comparison
    // works because 2.5 has an exact binary form.
    EXPECT_EQ(one.floatNum, 0.0f);
    EXPECT_EQ(half.type, TYPE_FLOAT);
    EXPECT_EQ(half.floatNum, 2.5f);
    EXPECT_EQ(half.intNum, 0);
}

TEST(Grammar, EveryLevelKeepsItsNode) {
    auto counts = count_nodes(first_statement(parse_body("x;")));
    counts.erase("Stmt");
    // A bare x still passes through each level, none folded away, which is why the tests above can
    // follow exp->addExp->mulExp->unaryExp without checking for a shortcut.
    EXPECT_EQ(counts, (std::map<std::string, int>{{"Exp", 1}, {"AddExp", 1}, {"MulExp", 1}, {"UnaryExp", 1},
                                                   {"PrimaryExp", 1}, {"LVal", 1}}));
    Parsed parsed = parse_body("while (x) ;");
    auto cond = count_nodes(*first_statement(parsed).iterationStmt->cond);
    int total = 0;
    for (const auto& entry : cond) total += entry.second;
    // Cond, LOrExp, LAndExp, EqExp, RelExp, AddExp, MulExp, UnaryExp, PrimaryExp and LVal, one of
    // each.
    EXPECT_EQ(total, 10);
}

TEST(Grammar, FinishedTreeHoldsNoListNodes) {
    Parsed parsed = parse_source(
        "const int a[2][2] = {{1}, {2}}, b = 1; int c, d[1] = {1}; int f(int x[][2]) { int y; return x[0][1]; }");
    ASSERT_NE(parsed.root, nullptr);
    auto counts = count_nodes(*parsed.root);
    // A name that no node has also counts zero, so a renamed list must be renamed here, and a new
    // kind of list needs an example in the source above.
    for (const char* list : {"ConstDefList", "ConstExpList", "ConstInitValList", "VarDefList", "InitValList",
                             "ParamArrayExpList", "BlockItemList"})
        EXPECT_EQ(counts.count(list), 0u) << list;
}

TEST(Grammar, ScannerMessagesDoNotStopTheParse) {
    Parsed parsed = parse_source("int a; @ int b; /* open");
    ASSERT_NE(parsed.root, nullptr);
    // Scanner messages go to standard output, in source order, and both declarations around the
    // stray character survive.
    EXPECT_EQ(parsed.out, "Lex Error!\nError:Unterminated comment!\n");
    EXPECT_EQ(parsed.root->declDefList.size(), 2u);
}

}  // namespace

namespace {

TEST(Driver, AFailedSecondParseReturnsNoTree) {
    driver d;
    std::string good = testing_support::temp_file("int a;"), bad = testing_support::temp_file("int");
    CompUnit* one;
    CompUnit* two;
    {
        // The capture ends with this block, before the expectations run; the pointers are declared
        // outside to outlast it.
        testing_support::StreamCapture capture;
        one = d.parse(good);
        two = d.parse(bad);
    }
    EXPECT_NE(one, nullptr);
    EXPECT_EQ(two, nullptr);
    // The driver must not keep pointing at the first tree, which belongs to the caller and is
    // deleted below.
    EXPECT_EQ(d.root, nullptr);
    delete one;
}

}  // namespace
