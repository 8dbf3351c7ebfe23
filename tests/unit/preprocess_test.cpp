// The rewriting of timing statements and spaces, line by line.
#include <gtest/gtest.h>

#include "driver.h"

namespace {

// One row of the table: `source` goes through `driver::rewrite` and the result must equal
// `rewritten` byte for byte, trailing spaces and newlines included. `name` ends up as the last
// part of the test's name, where GoogleTest accepts only letters, digits and underscores and wants
// each name once.
struct RewriteCase {
    const char* name;
    std::string source;
    // The number inside a rewritten call is the line it stands on, counted from 1: two empty lines
    // before `starttime();` give `_sysy_starttime(3)`.
    std::string rewritten;
};

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, GivesTheRewrittenText) {
    // A whole-text comparison, so a line lost or added fails the case as surely as a wrong space
    // does.
    EXPECT_EQ(driver::rewrite(GetParam().source), GetParam().rewritten);
}

// Each case is the source text and the exact text the scanner then sees.
INSTANTIATE_TEST_SUITE_P(
    Lines, Rewrite,
    ::testing::Values(
        RewriteCase{"PlainLineGainsASpace", "int a;\n", "int a; \n"},
        RewriteCase{"IndentedStarttime", "\n\n  starttime();\n", "\n\n  _sysy_starttime(3); \n"},
        RewriteCase{"TabIndentedStoptime", "\n\n\n\n\n\n\tstoptime();\n", "\n\n\n\n\n\n\t_sysy_stoptime(7); \n"},
        RewriteCase{"RunsOfSpacesSurvive", "x\na  b\n", "x \na  b \n"},
        RewriteCase{"EmptyLineUnchanged", "\n", "\n"},
        RewriteCase{"TabsOnlyBecomeOneSpace", "\t\t\n", " \n"},
        RewriteCase{"StatementThenMore", "starttime(); x\n", "_sysy_starttime(1); x \n"},
        RewriteCase{"TwoStatementsWithoutSpace", "starttime();stoptime();\n", "starttime();stoptime(); \n"},
        RewriteCase{"TrailingSpaceUnchanged", "x = 1; \n", "x = 1; \n"},
        RewriteCase{"LastLineWithoutNewline", "int a;", "int a; \n"},
        RewriteCase{"ThreeEmptyLines", "\n\n\n", "\n\n\n"},
        RewriteCase{"EmptyText", "", ""},
        RewriteCase{"InsideCommentToo", "// starttime();\n", "// _sysy_starttime(1); \n"},
        RewriteCase{"SpaceBeforeParenthesisNotMatched", "starttime ();\n", "starttime (); \n"},
        RewriteCase{"CarriageReturnBlocksMatch", "stoptime();\r\n", "stoptime();\r \n"},
        RewriteCase{"TabsBeforeAPieceAfterASpace", "a \t\tb\n", "a \t\tb \n"},
        RewriteCase{"TabsOnlyPieceBetweenSpaces", "a \t b\n", "a  b \n"},
        RewriteCase{"TabsAfterAPieceStay", "x\t\n", "x\t \n"},
        RewriteCase{"SingleSpaceLine", " \n", " \n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
