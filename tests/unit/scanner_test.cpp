// Tokens, values, locations and messages of the scanner.
#include <gtest/gtest.h>

#include <sstream>

#include "FlexLexer.hh"
#include "diagnostic_format.h"
#include "driver.h"
#include "tokens.h"
#include "test_support.h"

namespace {

// What one run of the scanner gave. The two lists do not run in parallel: a message takes a place
// in `tokens` but none in `end_columns`. For `$x`, `tokens` holds `!Lex Error!`, `IDENTIFIER(x)`
// and `END`, while `end_columns` holds two entries.
struct Scan {
    std::vector<std::string> tokens;  // "KIND" or "KIND(value)"; messages as "!msg"
    std::vector<int> end_columns;     // end column of each token
};

// Scans `text` to its end; scanner messages appear among the tokens in the
// order they were written.
Scan scan(const std::string& text) {
    driver d;
    std::istringstream in(text);
    // The text goes to the lexer as it stands, without `driver::rewrite`, so the cases below see
    // no added spaces or newline. The lexer reads from `in` while it scans, so the stream has to
    // outlive the loop.
    d.lexer.switch_streams(&in, nullptr);
    testing_support::StreamCapture messages;
    sysy::EstablishedConsumer established(std::cout, std::cerr);
    d.diagnostics.add_consumer(&established);
    Scan result;
    // How much of the captured output has been handled; each round looks only at what the latest
    // `yylex` call added, which puts its messages before the token it returned.
    size_t seen = 0;
    for (;;) {
        yy::parser::symbol_type token = d.lexer.yylex(d);
        std::string all = messages.out();
        std::istringstream written(all.substr(seen));
        seen = all.size();
        for (std::string line; std::getline(written, line);) result.tokens.push_back("!" + line);
        std::ostringstream shown;
        shown << token.name();
        switch (token.kind()) {
        // The value is a Bison variant, and `as<T>()` must name the type the token really holds;
        // kinds without a value take the default branch.
        case yy::parser::symbol_kind::S_INTCONST: shown << "(" << token.value.as<int>() << ")"; break;
        case yy::parser::symbol_kind::S_FLOATCONST: shown << "(" << token.value.as<float>() << ")"; break;
        case yy::parser::symbol_kind::S_STRING:
        case yy::parser::symbol_kind::S_IDENTIFIER: shown << "(" << token.value.as<std::string>() << ")"; break;
        default: break;
        }
        // The begin stays at 1:1 for every token, since nothing in this loop moves it forward;
        // only the end advances.
        EXPECT_EQ(token.location.begin.line, 1);
        EXPECT_EQ(token.location.begin.column, 1);
        result.tokens.push_back(shown.str());
        result.end_columns.push_back(token.location.end.column);
        // Tested after the pushes, so `END` closes both lists; `tokens()` relies on that when it
        // drops the last entry.
        if (token.kind() == yy::parser::symbol_kind::S_END) break;
    }
    return result;
}

std::vector<std::string> tokens(const std::string& text) {
    auto result = scan(text).tokens;
    result.pop_back();  // END
    return result;
}

using V = std::vector<std::string>;

// Every token of the list that has a spelling scans as that token, alone and
// between spaces.
TEST(Scanner, EverySpellingOfTheTokenListScansAsItsToken) {
    // Tokens with an empty spelling, having no fixed text to scan, are passed over.
    for (int i = 0; i < sysy::token_count; ++i) {
        auto kind = static_cast<sysy::TokenKind>(i);
        std::string spelled = sysy::token_spelling(kind);
        if (spelled.empty()) continue;
        EXPECT_EQ(tokens(spelled), V{sysy::token_name(kind)}) << spelled;
        EXPECT_EQ(tokens(" " + spelled + " "), V{sysy::token_name(kind)}) << spelled;
    }
}

// Keywords match in lower case and as whole words only: `Int`, `ifx` and `returned` are
// identifiers.
TEST(Scanner, KeywordsAndIdentifiers) {
    EXPECT_EQ(tokens("int Int int_1 ifx returned _1 void float const if else while break continue return"),
              (V{"INT", "IDENTIFIER(Int)", "IDENTIFIER(int_1)", "IDENTIFIER(ifx)", "IDENTIFIER(returned)",
                 "IDENTIFIER(_1)", "VOID", "FLOAT", "CONST", "IF", "ELSE", "WHILE", "BREAK", "CONTINUE",
                 "RETURN"}));
}

TEST(Scanner, IntegerConstants) {
    EXPECT_EQ(tokens("0x80000000"), V{"INTCONST(-2147483648)"});
    // The minus sign belongs to the constant for exactly this digit sequence, even after an
    // operand: `x-2147483648` yields no `SUB`. With one more digit, `-21474836480` splits into
    // that constant and a `0`, while `-2147483647` is `SUB` and a number.
    EXPECT_EQ(tokens("-2147483648"), V{"INTCONST(-2147483648)"});
    EXPECT_EQ(tokens("x-2147483648"), (V{"IDENTIFIER(x)", "INTCONST(-2147483648)"}));
    EXPECT_EQ(tokens("-21474836480"), (V{"INTCONST(-2147483648)", "INTCONST(0)"}));
    EXPECT_EQ(tokens("-2147483647"), (V{"SUB", "INTCONST(2147483647)"}));
    EXPECT_EQ(tokens("-5"), (V{"SUB", "INTCONST(5)"}));
    // A leading 0 means octal, so `010` is 8; `09` breaks at the 9 into 0 and 9, and a bare `0x`
    // is a single constant 0.
    EXPECT_EQ(tokens("010 00 0X1F 0x 09 2147483647"),
              (V{"INTCONST(8)", "INTCONST(0)", "INTCONST(31)", "INTCONST(0)", "INTCONST(0)", "INTCONST(9)",
                 "INTCONST(2147483647)"}));
}

// Values are kept modulo 2^32 and read as signed: 4294967297 leaves 1, and 037777777777, which is
// 2^32 - 1, becomes -1. The length of the digits does not split the token, as the 5000 nines show.
TEST(Scanner, IntegerConstantsBeyondThirtyTwoBitsWrap) {
    EXPECT_EQ(tokens("2147483648 0X80000000 0xFFFFFFFF 037777777777 4294967296 4294967297"),
              (V{"INTCONST(-2147483648)", "INTCONST(-2147483648)", "INTCONST(-1)", "INTCONST(-1)", "INTCONST(0)",
                 "INTCONST(1)"}));
    EXPECT_EQ(tokens("123456789012345678901234567890"), V{"INTCONST(1312754386)"});
    EXPECT_EQ(tokens(std::string(5000, '9')).size(), 1u);
}

TEST(Scanner, FloatingConstants) {
    EXPECT_EQ(tokens("1. .5 1e5 1E+3 1.e5 09.5"),
              (V{"FLOATCONST(1)", "FLOATCONST(0.5)", "FLOATCONST(100000)", "FLOATCONST(1000)",
                 "FLOATCONST(100000)", "FLOATCONST(9.5)"}));
    // An exponent without digits is no part of the number: the scanner falls back to `1` and goes
    // on with `e`.
    EXPECT_EQ(tokens("1e"), (V{"INTCONST(1)", "IDENTIFIER(e)"}));
    EXPECT_EQ(tokens(".e5"), (V{"!Lex Error!", "IDENTIFIER(e5)"}));
    // A hexadecimal float needs its `p` exponent: `0x1.8p1` is 1.5 * 2 = 3, but `0x1.8` falls
    // apart into `0x1` and the decimal `.8`.
    EXPECT_EQ(tokens("0x1.8p1 0x.8p1 0x1P-2"), (V{"FLOATCONST(3)", "FLOATCONST(1)", "FLOATCONST(0.25)"}));
    EXPECT_EQ(tokens("0x1.8"), (V{"INTCONST(1)", "FLOATCONST(0.8)"}));
    EXPECT_EQ(tokens("0x1p"), (V{"INTCONST(1)", "IDENTIFIER(p)"}));
    EXPECT_EQ(tokens("1.5f"), (V{"FLOATCONST(1.5)", "IDENTIFIER(f)"}));
    EXPECT_EQ(tokens("1e999"), V{"FLOATCONST(inf)"});
}

TEST(Scanner, OperatorsTakeTheLongestMatch) {
    EXPECT_EQ(tokens("<= < >= > == = + - * / % ; , ( ) { } [ ] && || != !"),
              (V{"LE", "LT", "GE", "GT", "EQU", "ASSIGN", "ADD", "SUB", "MUL", "DIV", "MOD", "SEMICOLON",
                 "COMMA", "LB", "RB", "BLB", "BRB", "MLB", "MRB", "AND", "OR", "NE", "NOT"}));
    EXPECT_EQ(tokens("<=="), (V{"LE", "ASSIGN"}));
    EXPECT_EQ(tokens("==="), (V{"EQU", "ASSIGN"}));
    EXPECT_EQ(tokens("!=="), (V{"NE", "ASSIGN"}));
    // `&&` takes the first two characters; the third is a lone `&`, which is no token and is
    // reported.
    EXPECT_EQ(tokens("a&&&b"), (V{"IDENTIFIER(a)", "AND", "!Lex Error!", "IDENTIFIER(b)"}));
    EXPECT_EQ(tokens("a|b"), (V{"IDENTIFIER(a)", "!Lex Error!", "IDENTIFIER(b)"}));
}

// The value includes the quotes, and escapes stay undecoded; a bare line break may stand inside.
// Without a closing quote, only the opening quote is reported and scanning resumes right after it.
TEST(Scanner, StringLiteralsKeepTheirTextAsWritten) {
    EXPECT_EQ(tokens(R"("a\"b")"), V{R"(STRING("a\"b"))"});
    EXPECT_EQ(tokens("\"a\nb\""), V{"STRING(\"a\nb\")"});
    EXPECT_EQ(tokens("\"%d\\n\""), V{"STRING(\"%d\\n\")"});
    // A backslash before a line break ends the literal attempt at the quote.
    EXPECT_EQ(tokens("\"a\\\nb\""), (V{"!Lex Error!", "IDENTIFIER(a)", "!Lex Error!", "IDENTIFIER(b)",
                                       "!Lex Error!"}));
    EXPECT_EQ(tokens("\"open"), (V{"!Lex Error!", "IDENTIFIER(open)"}));
}

TEST(Scanner, AStringLeftOpenAtABackslashNewlineLeavesTheNextLineItsStrings) {
    // The literal opened at the first quote dies at the backslash before the
    // line break; no quote up to there begins a literal, the one on the next
    // line does.
    EXPECT_EQ(tokens("\"x\\\"y\\\n\"ok\" \"no\\\n"),
              (V{"!Lex Error!", "IDENTIFIER(x)", "!Lex Error!", "!Lex Error!", "IDENTIFIER(y)", "!Lex Error!",
                 "STRING(\"ok\")", "!Lex Error!", "IDENTIFIER(no)", "!Lex Error!"}));
    // Left open to the end: each later quote is a stray character.
    EXPECT_EQ(tokens("\"a\\\"b\\\""), (V{"!Lex Error!", "IDENTIFIER(a)", "!Lex Error!", "!Lex Error!",
                                           "IDENTIFIER(b)", "!Lex Error!", "!Lex Error!"}));
}

TEST(Scanner, StringLiteralMayHoldANulByte) {
    // The explicit length 5 keeps the bytes after the NUL, where a plain C string would end. The
    // expected text is 7 bytes of `STRING(`, these 5 and the closing parenthesis, 13 in all.
    auto result = tokens(std::string("\"a\0b\"", 5));
    EXPECT_EQ(result, V{std::string("STRING(\"a\0b\")", 13)});
}

TEST(Scanner, CommentsAreSkipped) {
    EXPECT_EQ(tokens("a/**/b"), (V{"IDENTIFIER(a)", "IDENTIFIER(b)"}));
    EXPECT_EQ(tokens("/*/ */x"), V{"IDENTIFIER(x)"});
    EXPECT_EQ(tokens("**/"), (V{"MUL", "MUL", "DIV"}));
    EXPECT_EQ(tokens("/* a /* b */ c */"), (V{"IDENTIFIER(c)", "MUL", "DIV"}));
    EXPECT_EQ(tokens("// x /* y\nz"), V{"IDENTIFIER(z)"});
    EXPECT_EQ(tokens("/* // */z"), V{"IDENTIFIER(z)"});
    // A line comment needs its newline; without one the slashes are two `DIV`. The rewriting gives
    // the last line a newline, as its case LastLineWithoutNewline shows.
    EXPECT_EQ(tokens("//x"), (V{"DIV", "DIV", "IDENTIFIER(x)"}));
}

TEST(Scanner, UnterminatedCommentIsReportedThenEnds) {
    // Uses `scan` rather than `tokens` to show that `END` still follows the message.
    EXPECT_EQ(scan("int x; /* open").tokens,
              (V{"INT", "IDENTIFIER(x)", "SEMICOLON", "!Error:Unterminated comment!", "END"}));
}

TEST(Scanner, UnusableCharactersAreReportedAndSkipped) {
    // Twelve characters, one message each. Carriage return and vertical tab are among them, unlike
    // the space, tab, form feed and newline below, which are skipped silently.
    EXPECT_EQ(tokens("#$'\\:?@^`~\r\v"), V(12, "!Lex Error!"));
    EXPECT_EQ(tokens(std::string("a\0b", 3)), (V{"IDENTIFIER(a)", "!Lex Error!", "IDENTIFIER(b)"}));
    EXPECT_EQ(tokens("\x80\xff"), (V{"!Lex Error!", "!Lex Error!"}));
    EXPECT_EQ(tokens(" \t\f\n"), V{});
}

TEST(Scanner, LocationsCountEveryConsumedCharacter) {
    // An end column is one past the last character. The newline counts as a column too and starts
    // no new line, so `END` lies at 8 after seven characters.
    EXPECT_EQ(scan("int a;\n").end_columns, (std::vector<int>{4, 6, 7, 8}));
    EXPECT_EQ(scan("a /* x */ b").end_columns, (std::vector<int>{2, 12, 12}));
    EXPECT_EQ(scan("").end_columns, std::vector<int>{1});
    EXPECT_EQ(scan("$x").end_columns, (std::vector<int>{3, 3}));
}

// Asking again after the end is harmless: `END` comes back and the location does not move.
TEST(Scanner, EndRepeatsAtTheEndOfInput) {
    driver d;
    std::istringstream in("x");
    d.lexer.switch_streams(&in, nullptr);
    d.lexer.yylex(d);
    auto first = d.lexer.yylex(d);
    auto again = d.lexer.yylex(d);
    EXPECT_EQ(first.kind(), yy::parser::symbol_kind::S_END);
    EXPECT_EQ(again.kind(), yy::parser::symbol_kind::S_END);
    EXPECT_EQ(again.location.end.column, first.location.end.column);
}

}  // namespace

namespace {

TEST(ScannerDeathTest, TheIntReturningEntryRefusesToRun) {
    driver d;
    // The call goes through the base class because the `yylex(driver&)` used elsewhere is a
    // different overload; this one takes no argument and returns int.
    yyFlexLexer& base = d.lexer;
    // The statement runs in a child process, which must exit with code 1. The message is a regular
    // expression matched against its stderr, hence the escaped parentheses and dot.
    EXPECT_EXIT(base.yylex(), ::testing::ExitedWithCode(1),
                "'int yyFlexLexer::yylex\\(\\)' should never be called\\.");
}

}  // namespace
