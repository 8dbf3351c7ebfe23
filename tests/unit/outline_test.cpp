// The outline each node class writes, on the examples printed in full for
// the format, and the accept hook.
#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::first_statement;
using testing_support::outline;
using testing_support::parse_body;
using testing_support::parse_source;
using testing_support::Parsed;

namespace {

// Every node writes its label before its children and again after them, so the text nests like
// brackets and a missing or misplaced child shows up as a shifted pair. The indent is not plain
// tree depth: AddExp stands four dashes deeper than the Exp around it, while MulExp stands at the
// same indent as its AddExp.
TEST(Outline, WholeProgram) {
    Parsed parsed = parse_source("int main() { return 0; }");
    // ASSERT leaves the test on failure, where EXPECT would go on, so a failed parse is not
    // dereferenced below.
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_EQ(outline(*parsed.root),
              "CompUnit\n--DeclDef\n----FuncDef\n------DefType\n--------int\n------DefType\n------id:main\n"
              "------Block\n--------BlockItem\n----------Stmt\n------------ReturnStmt\n--------------Exp\n"
              "------------------AddExp\n------------------MulExp\n--------------------UnaryExp\n"
              "----------------------PrimaryExp\n------------------------Number\n--------------------------int:0\n"
              "------------------------Number\n----------------------PrimaryExp\n--------------------UnaryExp\n"
              "------------------MulExp\n------------------AddExp\n--------------Exp\n------------ReturnStmt\n"
              "----------Stmt\n--------BlockItem\n------Block\n----FuncDef\n--DeclDef\nCompUnit\n");
}

// The shared type is written once, before both VarDefs. `a` has no initialiser and gets no InitVal
// lines, while the empty braces of `b` still give an InitVal pair with nothing between, so the two
// cases stay distinct.
TEST(Outline, VarDeclWithDimensionAndEmptyInitialiser) {
    Parsed parsed = parse_source("int a, b[2] = {};");
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_EQ(outline(*parsed.root->declDefList.at(0)->varDecl),
              "VarDecl\n--DefType\n----int\n--DefType\n--VarDef\n----id:a\n--VarDef\n--VarDef\n----id:b\n"
              "----ConstExp\n--------AddExp\n--------MulExp\n----------UnaryExp\n------------PrimaryExp\n"
              "--------------Number\n----------------int:2\n--------------Number\n------------PrimaryExp\n"
              "----------UnaryExp\n--------MulExp\n--------AddExp\n----ConstExp\n----InitVal\n----InitVal\n"
              "--VarDef\nVarDecl\n");
}

// The outline of `int a[]` has only the type and the id, so it cannot tell an array parameter from
// a scalar. A test that cares has to look at `isArray` in the node.
TEST(Outline, FunctionWithArrayParameterPrintsItLikeAScalar) {
    Parsed parsed = parse_source("void g(int a[], float b) {}");
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_EQ(outline(*parsed.root->declDefList.at(0)->funcDef),
              "FuncDef\n--DefType\n----void\n--DefType\n--id:g\n--FuncFParamas\n----FuncFParam\n------DefType\n"
              "--------int\n------DefType\n------id:a\n----FuncFParam\n----FuncFParam\n------DefType\n"
              "--------float\n------DefType\n------id:b\n----FuncFParam\n--FuncFParamas\n--Block\n--Block\n"
              "FuncDef\n");
}

// An absent parameter list leaves out the FuncFParamas label altogether, unlike the empty body,
// whose Block pair is still written.
TEST(Outline, FunctionWithoutParametersHasNoParameterLines) {
    Parsed parsed = parse_source("int f() {}");
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_EQ(outline(*parsed.root->declDefList.at(0)->funcDef),
              "FuncDef\n--DefType\n----int\n--DefType\n--id:f\n--Block\n--Block\nFuncDef\n");
}

TEST(Outline, EmptyConstInitialiserWritesOnlyItsLabels) {
    Parsed parsed = parse_source("const int c = {};");
    ASSERT_NE(parsed.root, nullptr);
    auto& def = *parsed.root->declDefList.at(0)->constDecl->constDefList.at(0);
    // The second argument is the starting level, at two dashes a level: level 2 gives the four
    // dashes here.
    EXPECT_EQ(outline(*def.constInitVal, 2), "----ConstInitVal\n----ConstInitVal\n");
}

TEST(Outline, Statements) {
    struct Case {
        std::string body;
        std::string block;
    };
    // The outline starts at the block the body itself makes, not at the function's. A lone `;`
    // still takes a BlockItem pair but has no Stmt inside, whereas `{}` has no BlockItem at all.
    for (const Case& c : std::vector<Case>{
             {"{ continue; }", "Block\n--BlockItem\n----Stmt\n------ContinueStmt\n------ContinueStmt\n----Stmt\n"
                               "--BlockItem\nBlock\n"},
             {"{ ; }", "Block\n--BlockItem\n--BlockItem\nBlock\n"},
             {"{}", "Block\nBlock\n"},
         }) {
        Parsed parsed = parse_body(c.body);
        ASSERT_NE(parsed.root, nullptr);
        EXPECT_EQ(outline(*first_statement(parsed).block), c.block) << c.body;
    }
}

TEST(Outline, ReturnAndAssignment) {
    // The temporary Parsed lasts until the end of the full expression, so its tree is still there
    // while outline() runs. Keeping a reference to the statement for a later line would need a
    // named Parsed, as in the other tests.
    EXPECT_EQ(outline(first_statement(parse_body("return;"))), "Stmt\n--ReturnStmt\n--ReturnStmt\nStmt\n");
    EXPECT_EQ(outline(first_statement(parse_body("x = 1;"))),
              "Stmt\n--AssignStmt\n----LVal\n------id:x\n----LVal\n----Exp\n--------AddExp\n--------MulExp\n"
              "----------UnaryExp\n------------PrimaryExp\n--------------Number\n----------------int:1\n"
              "--------------Number\n------------PrimaryExp\n----------UnaryExp\n--------MulExp\n--------AddExp\n"
              "----Exp\n--AssignStmt\nStmt\n");
}

TEST(Outline, EmptyBranchesAndBodiesPrintNothing) {
    auto text = outline(first_statement(parse_body("while (1) ;")));
    // A nested Stmt at level 2 or deeper would contain this text; the outermost Stmt has no dashes
    // and cannot match.
    EXPECT_EQ(text.find("----Stmt"), std::string::npos);
    // The outline does not say which branch a statement belongs to, so equal outlines do not prove
    // equal trees.
    EXPECT_EQ(outline(first_statement(parse_body("if (c) ; else x = 1;"))),
              outline(first_statement(parse_body("if (c) x = 1;"))));
}

// The left operand is a nested AddExp one level further in, and the right one a MulExp at the
// outer level. The line of five dashes between them is four of indent followed by the minus sign
// itself.
TEST(Outline, SubtractionAsAnExpression) {
    Parsed parsed = parse_body("x = a - 1;");
    EXPECT_EQ(outline(*first_statement(parsed).assignStmt->exp),
              "Exp\n----AddExp\n------AddExp\n------MulExp\n--------UnaryExp\n----------PrimaryExp\n"
              "------------LVal\n--------------id:a\n------------LVal\n----------PrimaryExp\n--------UnaryExp\n"
              "------MulExp\n------AddExp\n-----\n----MulExp\n------UnaryExp\n--------PrimaryExp\n----------Number\n"
              "------------int:1\n----------Number\n--------PrimaryExp\n------UnaryExp\n----MulExp\n----AddExp\n"
              "Exp\n");
}

TEST(Outline, PrefixOperatorAndCalls) {
    // Returns the text by value, since the tree belongs to the local `parsed` and a reference into
    // it would not outlive the call.
    auto unary = [](const std::string& expression) {
        Parsed parsed = parse_body("x = " + expression + ";");
        auto& exp = *first_statement(parsed).assignStmt->exp;
        return outline(*exp.addExp->mulExp->unaryExp);
    };
    EXPECT_EQ(unary("-x"), "UnaryExp\n--UnaryOp\n-----\n--UnaryOp\n--UnaryExp\n----PrimaryExp\n------LVal\n"
                           "--------id:x\n------LVal\n----PrimaryExp\n--UnaryExp\nUnaryExp\n");
    EXPECT_EQ(unary("f()"), "UnaryExp\n--id:f\nUnaryExp\n");
    // 30 characters are exactly the first three lines: 9 + 7 + 14, newlines included.
    EXPECT_EQ(unary("f(\"a\\n\", 1)").substr(0, 30), "UnaryExp\n--id:f\n--FuncRParams\n");
    // The parsed source holds a backslash and an `n`, and the outline writes those same two
    // characters inside the quotes, so the constant stays on one line.
    EXPECT_NE(unary("f(\"a\\n\")").find("\n------------stringConst:\"a\\n\"\n"), std::string::npos);
}

TEST(Outline, ConditionLevelsAndOperatorLines) {
    Parsed parsed = parse_body("if (a <= b != c || !d && e >= 2) ;");
    std::string text = outline(*first_statement(parsed).selectStmt->cond);
    // A Cond at level n puts its RelExp header at level n+5.
    EXPECT_EQ(text.substr(0, 5 + 0), "Cond\n");
    // Starting from level 0, RelExp is at level 5, hence ten dashes.
    EXPECT_NE(text.find("\n----------RelExp\n"), std::string::npos);
    for (const char* op : {"<=", "!=", ">="}) EXPECT_NE(text.find(std::string(op) + "\n"), std::string::npos) << op;
    // Logical operators leave no line of their own, unlike the comparisons above.
    EXPECT_EQ(text.find("||"), std::string::npos);
    EXPECT_EQ(text.find("&&"), std::string::npos);
}

TEST(Outline, NumbersPrintInDecimalAndShortestFloatForm) {
    struct Case {
        std::string literal;
        std::string line;
    };
    // Integers are read by prefix: 0x1F is 16 + 15 and 017 is 8 + 7. Floats keep six significant
    // digits: 100000 just fits, 1000000 needs seven and turns to an exponent. As 1.0 prints as 1,
    // only the `float:` label shows its type.
    for (const Case& c : std::vector<Case>{{"0x1F", "int:31"},
                                           {"017", "int:15"},
                                           {"1.0", "float:1"},
                                           {"0.5", "float:0.5"},
                                           {"3.14159265", "float:3.14159"},
                                           {"100000.0", "float:100000"},
                                           {"1000000.0", "float:1e+06"},
                                           {"0.00001", "float:1e-05"}}) {
        Parsed parsed = parse_body("x = " + c.literal + ";");
        auto& number = *first_statement(parsed).assignStmt->exp->addExp->mulExp->unaryExp->primaryExp->number;
        EXPECT_EQ(outline(number), "Number\n--" + c.line + "\nNumber\n") << c.literal;
    }
}

TEST(Outline, ListNodesHaveAnOutlineToo) {
    BlockItemList list;
    // The list's shared pointer takes ownership of the raw node. The BlockItem has nothing set, so
    // it writes only its two labels.
    list.blockItemList.emplace_back(new BlockItem());
    EXPECT_EQ(outline(list, 1), "--BlockItemList\n----BlockItem\n----BlockItem\n--BlockItemList\n");
    ParamArrayExpList empty;
    EXPECT_EQ(outline(empty), "ParamArrayExpList\nParamArrayExpList\n");
}

// The empty braces matter: they value-initialise the node, so these checks say nothing about one
// declared without them.
TEST(Nodes, StartValueInitialised) {
    Number number{};
    EXPECT_EQ(number.type, TYPE_INT);
    EXPECT_EQ(number.intNum, 0);
    EXPECT_EQ(number.floatNum, 0.0f);
    FuncFParam parameter{};
    EXPECT_FALSE(parameter.isArray);
    EXPECT_TRUE(parameter.identifier.empty());
    EXPECT_FALSE(parameter.defType);
    AddExp add{};
    EXPECT_EQ(add.op, OP_ADD);
    UnaryOp unary{};
    EXPECT_EQ(unary.op, OP_POS);
    RelExp rel{};
    EXPECT_EQ(rel.op, OP_LE);
}

// Records which operations a single accept() call reaches.
class Recorder : public Visitor {
public:
    std::vector<std::string> calls;
// The list macro applies this to each node class, so a class added there is recorded too;
// `override` stops the build if Visitor lacks the matching operation.
#define SYSY_RECORD(Name) \
    void visit##Name(Name&) override { calls.push_back(#Name); }
    SYSY_NODE_CLASSES(SYSY_RECORD)
#undef SYSY_RECORD
};

// accept() does not descend: the CompUnit has children, yet only its own name is recorded. A
// visitor that wants the whole tree must walk the children itself.
TEST(Accept, CallsOnlyTheOperationOfTheNodesOwnClass) {
    Parsed parsed = parse_source("int main() { return 0; }");
    ASSERT_NE(parsed.root, nullptr);
    Recorder recorder;
    parsed.root->accept(recorder);
    first_statement(parsed).accept(recorder);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"CompUnit", "Stmt"}));
    Recorder every;
// The inner braces give each `node` its own scope, so one name can serve all expansions.
#define SYSY_ACCEPT_ONE(Name) \
    {                          \
        Name node{};           \
        node.accept(every);    \
    }
    SYSY_NODE_CLASSES(SYSY_ACCEPT_ONE)
#undef SYSY_ACCEPT_ONE
    EXPECT_EQ(every.calls.size(), 43u);
    // The first and last names pin the ends of the class list, so adding a class there means
    // updating the count above, and perhaps these.
    EXPECT_EQ(every.calls.front(), "CompUnit");
    EXPECT_EQ(every.calls.back(), "UnaryOp");
}

}  // namespace
