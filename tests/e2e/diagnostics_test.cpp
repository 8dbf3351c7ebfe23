// Messages for a person (--diagnostics=human) and for programs
// (--diagnostics=json): place, wording, source line and caret.
#include <gtest/gtest.h>
#include "rapidjson_stack.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::Outcome;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

struct Case {
    const char* name;
    std::string source;
    std::string human;  // standard error, with FILE for the file's name
    // The first JSON line's kind, unexpected token and begin line:column.
    std::string kind, unexpected;
    int line, column;
    // The first message's severity, and the exit status.
    std::string severity = "error";
    int status = 1;
};

const Case cases[] = {
    // A missing ';' at the end of the token before it, with its fix-it.
    {"Keyword", "int main() {\n\tint a = 1\n\tint b;\n}\n",
     "FILE:2:11: error: expected ';' at end of declaration\n\tint a = 1\n\t         ^\n\t         ;\n", "syntax_error",
     "INT", 2, 11},
    {"Identifier", "int main() { return 0 x; }\n",
     "FILE:1:22: error: expected ';' after return statement\nint main() { return 0 x; }\n"
     "                     ^\n                     ;\n",
     "syntax_error", "IDENTIFIER", 1, 22},
    {"Integer", "int a = 1 0x2F;\n",
     "FILE:1:11: error: extraneous integer '0x2F'\nint a = 1 0x2F;\n          ^~~~\n",
     "syntax_error", "INTCONST", 1, 11},
    {"Float", "int a = 1 2.5e3;\n",
     "FILE:1:11: error: extraneous floating constant '2.5e3'\nint a = 1 2.5e3;\n"
     "          ^~~~~\n",
     "syntax_error", "FLOATCONST", 1, 11},
    // One repair lets the parse go on: what it takes out is named.
    {"StringLiteral", "int a \"x\";\n", "FILE:1:7: error: extraneous string literal\nint a \"x\";\n      ^~~\n", "syntax_error",
     "STRING", 1, 7},
    {"Punctuation", "int main() { return 0 }\n",
     "FILE:1:22: error: expected ';' after return statement\nint main() { return 0 }\n                     ^\n"
     "                     ;\n",
     "syntax_error", "BRB", 1, 22},
    // A '}' missing at the end: where the block began.
    {"EndOfFile", "int main() {\n  int a;",
     "FILE:2:9: error: expected '}'\n  int a;\n        ^\nFILE:1:12: note: to match this '{'\nint main() {\n"
     "           ^\n",
     "syntax_error", "END", 2, 9},
    {"EmptyFile", "", "FILE:1:1: error: unexpected end of file, expected 'void', 'int', 'float' or 'const'\n",
     "syntax_error", "END", 1, 1},
    {"AnExpressionExpected", "int x = ;\n", "FILE:1:9: error: expected expression\nint x = ;\n        ^\n",
     "syntax_error", "SEMICOLON", 1, 9},
    // Columns count the bytes as written: after a tab and a timing
    // statement, which the scanner sees rewritten.
    {"AfterATabAndATimingStatement", "int main() {\n\tstarttime(); x = 1 +;\n}\n",
     "FILE:2:22: error: expected expression\n\tstarttime(); x = 1 +;\n\t                    ^\n",
     "syntax_error", "SEMICOLON", 2, 22},
    {"ParenthesesHint", "int main() { x = (a && b); }\n",
     "FILE:1:21: error: unexpected '&&', expected ')'\nint main() { x = (a && b); }\n                    ^~\n"
     "FILE:1:21: note: in SysY, '&&', '||' and comparisons stand only directly in the condition of an 'if' or "
     "'while', not inside parentheses or in other expressions\n",
     "syntax_error", "AND", 1, 21},
    {"ComparisonInAnExpressionStatement", "int main() { a < b; }\n",
     "FILE:1:16: error: unexpected '<', expected ';'\nint main() { a < b; }\n               ^\n"
     "FILE:1:16: note: in SysY, '&&', '||' and comparisons stand only directly in the condition of an 'if' or "
     "'while', not inside parentheses or in other expressions\n",
     "syntax_error", "LT", 1, 16},
    // Scanner messages: the parse goes on, the outline is printed.
    {"StrayCharacter", "int a; @ int b;\n",
     "FILE:1:8: error: stray '@' in program\nint a; @ int b;\n       ^\n", "stray_character", "", 1, 8},
    // Never written raw: escaped as clang shows it.
    {"StrayByte", "int a;\x01\n", "FILE:1:7: error: stray '\\001' in program\nint a;<U+0001>\n      ^~~~~~~~\n",
     "stray_character", "", 1, 7},
    // Once per file, not once per line; a warning: the tree is whole.
    {"WindowsLineEnds", "int a;\r\nint main() { return a; }\r\n",  // a whole program: the checks after the parse pass
     "FILE:1:7: warning: carriage return: the file has Windows line ends (\\r\\n); SysY takes \\n only\n"
     "int a;\n      ^\n",
     "line_ends", "", 1, 7, "warning", 0},
    // At its opening quote; what follows on is part of it.
    {"UnterminatedString", "int a;\nint b = \"abc$;\nint c;\n",
     "FILE:2:9: error: missing terminating '\"' character\nint b = \"abc$;\n        ^\n", "unterminated_string",
     "", 2, 9},
    {"UnterminatedComment", "int a;\n/* open\nint b;\n",
     "FILE:2:1: error: unterminated comment\n/* open\n^~\n", "unterminated_comment", "", 2, 1},
};

class Diagnostics : public ::testing::TestWithParam<Case> {};

std::string with_file(std::string text, const std::string& file) {
    for (size_t at; (at = text.find("FILE")) != std::string::npos;) text.replace(at, 4, file);
    return text;
}

TEST_P(Diagnostics, HumanMessageWithLineAndCaret) {
    const Case& c = GetParam();
    std::string file = temp_file(c.source);
    Outcome outcome = run_frontend({"--diagnostics=human", file});
    EXPECT_EQ(outcome.err, with_file(c.human, file));
    EXPECT_EQ(outcome.status, c.status);
    // The established output shows the same run the established way.
    Outcome established = run_frontend({file});
    bool parsed = established.status == 0;
    EXPECT_EQ(outcome.out.find("end...") != std::string::npos, parsed);
}

TEST_P(Diagnostics, JsonLinesCarryTheSameFacts) {
    const Case& c = GetParam();
    std::string file = temp_file(c.source);
    Outcome outcome = run_frontend({"--diagnostics=json", file});
    std::istringstream lines(outcome.err);
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);) {
        sysy_json::Document d;
        d.Parse(line.c_str());
        ASSERT_FALSE(d.HasParseError()) << line;
        ASSERT_TRUE(d.IsObject());
        EXPECT_EQ(std::string(d["file"].GetString()), file);
        for (const char* key : {"begin", "end"}) {
            ASSERT_TRUE(d.HasMember(key)) << line;
            EXPECT_LE(d["begin"]["offset"].GetUint(), d["end"]["offset"].GetUint());
        }
        messages.push_back(d["message"].GetString());
        if (messages.size() > 1) continue;
        EXPECT_EQ(std::string(d["kind"].GetString()), c.kind);
        EXPECT_EQ(std::string(d["severity"].GetString()), c.severity);
        EXPECT_EQ(d["begin"]["line"].GetInt(), c.line);
        EXPECT_EQ(d["begin"]["column"].GetInt(), c.column);
        if (c.kind == "syntax_error") {
            EXPECT_EQ(std::string(d["unexpected"].GetString()), c.unexpected);
            EXPECT_TRUE(d["expected"].IsArray());
        }
    }
    // The same messages as the human form, in the same order.
    std::vector<std::string> human;
    std::istringstream human_lines(with_file(c.human, file));
    for (std::string line; std::getline(human_lines, line);) {
        for (const char* mark : {": error: ", ": warning: ", ": note: "}) {
            size_t at = line.find(mark);
            if (line.rfind(file, 0) == 0 && at != std::string::npos) human.push_back(line.substr(at + strlen(mark)));
        }
    }
    EXPECT_EQ(messages, human);
    EXPECT_EQ(outcome.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Diagnostics, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the established format lists no expected tokens (more than four),
// the JSON still lists every one.
TEST(Diagnostics, EveryExpectedTokenIsListed) {
    std::string file = temp_file("int main() { return 0; } }");
    Outcome established = run_frontend({file});
    EXPECT_EQ(established.err, "1.1-26: syntax error, unexpected BRB\n");
    Outcome outcome = run_frontend({"--diagnostics=json", file});
    sysy_json::Document d;
    d.Parse(outcome.err.c_str());
    ASSERT_FALSE(d.HasParseError());
    std::vector<std::string> expected;
    for (const auto& token : d["expected"].GetArray()) expected.push_back(token.GetString());
    EXPECT_EQ(expected, (std::vector<std::string>{"VOID", "INT", "FLOAT", "CONST", "END"}));
}

TEST(Diagnostics, AnUnreadableFileIsNamed) {
    Outcome human = run_frontend({"--diagnostics=human", "/nonexistent/x.sy"});
    EXPECT_EQ(human.err, "/nonexistent/x.sy: error: cannot open: No such file or directory\n");
    EXPECT_EQ(human.status, 1);
    Outcome json = run_frontend({"--diagnostics=json", "/"});
    EXPECT_EQ(json.err,
              "{\"file\":\"/\",\"severity\":\"error\",\"kind\":\"unreadable_file\",\"message\":\"cannot read: Is a "
              "directory\"}\n");
}

}  // namespace
