// Where each node lies in the file as written: one node of every class that
// can stay in a finished tree, its first and one-past-last byte as
// line:column, and the text between them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frontend.h"
#include "test_support.h"

using testing_support::FoundNode;
using testing_support::nodes_of;
using testing_support::repeat;

namespace {

const std::string declarations =
    "const int N = 2, M[2][N] = {{1}, {}};\n"
    "int g, h[3] = {1, 2};\n";

const std::string function =
    "float f(int a[][3], float b) {\n"
    "\treturn a[0][1] + b * 2;\n"
    "}\n";

// Without a newline at its end.
const std::string statements =
    "int main() {\n"
    "  int x = (1 + 2) * -f(3, \"s\");\n"
    "  if (a) ;\n"
    "  while (x < 1 == 0 && x || !x) { break; continue; }\n"
    "  {}\n"
    "\tstarttime(); x = 1;\n"
    "  return;\n"
    "}";

const std::string crlf = "int a;\r\nint b = 1;\r\n";

struct PositionCase {
    std::string program;
    const char* kind;
    int index;          // which node of its class, in walk order (0: the first)
    const char* begin;  // line:column of its first byte
    const char* end;    // line:column just past its last byte
    std::string text;
};

// One case per line; at least one for each class.
const std::vector<PositionCase> cases = {
    {declarations, "CompUnit", 0, "1:1", "2:22", declarations.substr(0, declarations.size() - 1)},
    {declarations, "DeclDef", 1, "2:1", "2:22", "int g, h[3] = {1, 2};"},
    {declarations, "ConstDecl", 0, "1:1", "1:38", "const int N = 2, M[2][N] = {{1}, {}};"},
    {declarations, "DefType", 0, "1:7", "1:10", "int"},
    {declarations, "ConstDef", 1, "1:18", "1:37", "M[2][N] = {{1}, {}}"},
    {declarations, "ConstExp", 2, "1:23", "1:24", "N"},
    {declarations, "ConstInitVal", 1, "1:28", "1:37", "{{1}, {}}"},
    {declarations, "ConstInitVal", 4, "1:34", "1:36", "{}"},
    {declarations, "VarDecl", 0, "2:1", "2:22", "int g, h[3] = {1, 2};"},
    {declarations, "VarDef", 0, "2:5", "2:6", "g"},
    {declarations, "VarDef", 1, "2:8", "2:21", "h[3] = {1, 2}"},
    {declarations, "InitVal", 0, "2:15", "2:21", "{1, 2}"},

    // Over three lines.
    {function, "FuncDef", 0, "1:1", "3:2", "float f(int a[][3], float b) {\n\treturn a[0][1] + b * 2;\n}"},
    {function, "Block", 0, "1:30", "3:2", "{\n\treturn a[0][1] + b * 2;\n}"},
    {function, "FuncFParams", 0, "1:9", "1:28", "int a[][3], float b"},
    {function, "FuncFParam", 0, "1:9", "1:19", "int a[][3]"},
    {function, "FuncFParam", 1, "1:21", "1:28", "float b"},
    // After a tab, which is one column.
    {function, "ReturnStmt", 0, "2:2", "2:25", "return a[0][1] + b * 2;"},
    {function, "Exp", 1, "2:9", "2:24", "a[0][1] + b * 2"},
    // Two operands: from the left one to the right one.
    {function, "AddExp", 1, "2:9", "2:24", "a[0][1] + b * 2"},
    {function, "MulExp", 1, "2:19", "2:24", "b * 2"},
    {function, "LVal", 1, "2:9", "2:16", "a[0][1]"},

    {statements, "BlockItem", 0, "2:3", "2:32", "int x = (1 + 2) * -f(3, \"s\");"},
    // The parentheses belong to it.
    {statements, "PrimaryExp", 1, "2:11", "2:18", "(1 + 2)"},
    {statements, "UnaryExp", 0, "2:21", "2:31", "-f(3, \"s\")"},
    {statements, "UnaryExp", 3, "2:27", "2:30", "\"s\""},
    {statements, "UnaryOp", 0, "2:21", "2:22", "-"},
    {statements, "FuncRParams", 0, "2:24", "2:30", "3, \"s\""},
    {statements, "Number", 0, "2:24", "2:25", "3"},
    {statements, "Stmt", 0, "3:3", "3:11", "if (a) ;"},
    {statements, "SelectStmt", 0, "3:3", "3:11", "if (a) ;"},
    {statements, "Cond", 0, "3:7", "3:8", "a"},
    {statements, "IterationStmt", 0, "4:3", "4:53", "while (x < 1 == 0 && x || !x) { break; continue; }"},
    {statements, "Cond", 1, "4:10", "4:31", "x < 1 == 0 && x || !x"},
    {statements, "LOrExp", 1, "4:10", "4:31", "x < 1 == 0 && x || !x"},
    {statements, "LAndExp", 2, "4:10", "4:25", "x < 1 == 0 && x"},
    {statements, "EqExp", 3, "4:10", "4:20", "x < 1 == 0"},
    {statements, "RelExp", 4, "4:10", "4:15", "x < 1"},
    {statements, "BreakStmt", 0, "4:35", "4:41", "break;"},
    {statements, "ContinueStmt", 0, "4:42", "4:51", "continue;"},
    {statements, "Block", 2, "5:3", "5:5", "{}"},
    // The rewritten timing statement: its nodes cover it as written, and
    // what follows it keeps its columns as written.
    {statements, "Stmt", 6, "6:2", "6:14", "starttime();"},
    {statements, "UnaryExp", 14, "6:2", "6:14", "starttime();"},
    {statements, "Number", 5, "6:2", "6:14", "starttime();"},
    {statements, "AssignStmt", 0, "6:15", "6:21", "x = 1;"},
    {statements, "ReturnStmt", 0, "7:3", "7:10", "return;"},
    // Ending where the file ends, without a newline.
    {statements, "FuncDef", 0, "1:1", "8:2", statements},

    // The empty statement is its `;`.
    {"int main() { ; }", "BlockItem", 0, "1:14", "1:15", ";"},

    // Carriage returns count as bytes of their lines.
    {crlf, "VarDecl", 1, "2:1", "2:11", "int b = 1;"},
    {crlf, "InitVal", 0, "2:9", "2:10", "1"},
};

std::string line_column(const sysy::SourceFile& source, uint32_t offset) {
    sysy::SourcePosition position = source.position(offset);
    return std::to_string(position.line) + ":" + std::to_string(position.column);
}

TEST(Positions, OneNodeOfEveryClass) {
    std::set<std::string> covered;
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " #" << c.index << " in\n" << c.program);
        sysy::ParseResult result = sysy::parse_text(c.program);
        ASSERT_TRUE(result.tree);
        std::vector<TreeNode*> of_kind;
        for (const FoundNode& found : nodes_of(*result.tree))
            if (found.kind == c.kind) of_kind.push_back(found.node);
        ASSERT_LT(c.index, static_cast<int>(of_kind.size()));
        const SourceRange range = of_kind[static_cast<size_t>(c.index)]->range;
        EXPECT_EQ(line_column(*result.source, range.begin), c.begin);
        EXPECT_EQ(line_column(*result.source, range.end), c.end);
        EXPECT_EQ(result.source->text_of(range), c.text);
        covered.insert(c.kind);
    }
    std::set<std::string> in_trees;
#define SYSY_IN_TREES(Name) \
    if (std::string(#Name).find("List") == std::string::npos) in_trees.insert(#Name);
    SYSY_NODE_CLASSES(SYSY_IN_TREES)
#undef SYSY_IN_TREES
    EXPECT_EQ(in_trees.size(), 36u);
    EXPECT_EQ(covered, in_trees);
}

// The scanner reads the rewritten text some 64 KB at a time, as it is made:
// positions hold on every line of a program of several such pieces, whatever
// its line length (each length puts the piece boundaries elsewhere).
TEST(Positions, HoldOnEveryLineOfALongProgram) {
    for (size_t length : {37, 45, 100, 220}) {
        SCOPED_TRACE(testing::Message() << "lines of " << length << " bytes");
        const std::string line = "int " + std::string(length - 6, 'b') + ";";
        const int lines = static_cast<int>((200 << 10) / length);
        sysy::ParseResult result = sysy::parse_text(repeat(line + "\n", lines));
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.tree->declDefList.size(), static_cast<size_t>(lines));
        int wrong = 0;
        for (int i = 0; i < lines; ++i) {
            const SourceRange range = result.tree->declDefList[static_cast<size_t>(i)]->range;
            const std::string where = std::to_string(i + 1) + ":";
            bool right = line_column(*result.source, range.begin) == where + "1" &&
                         line_column(*result.source, range.end) == where + std::to_string(length) &&
                         result.source->text_of(range) == line;
            if (!right && wrong++ == 0)
                ADD_FAILURE() << "line " << i + 1 << " of " << lines << ": "
                              << line_column(*result.source, range.begin) << "-"
                              << line_column(*result.source, range.end) << " \"" << result.source->text_of(range)
                              << "\"";
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
