// The command line itself: arguments, unreadable inputs, exit statuses.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "test_support.h"

using testing_support::run_frontend;
using testing_support::temp_file;

TEST(CommandLine, WithoutArgumentPrintsUsageAndExits2) {
    auto outcome = run_frontend({});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "usage: sysy-frontend FILE\n");
    EXPECT_EQ(outcome.status, 2);
}

// The lone-path run must exit 0 first; otherwise two runs that failed alike would satisfy the
// comparisons.
TEST(CommandLine, ArgumentsAfterTheFirstAreIgnored) {
    std::string path = temp_file("int x;\n");
    auto one = run_frontend({path});
    auto three = run_frontend({path, "--verbose", "other.sy"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(three.out, one.out);
    EXPECT_EQ(three.err, one.err);
    EXPECT_EQ(three.status, one.status);
}

TEST(CommandLine, MissingFileIsReportedWithItsReason) {
    auto outcome = run_frontend({"/nonexistent/x.sy"});
    EXPECT_EQ(outcome.out, "start...\n");
    EXPECT_EQ(outcome.err, "cannot open '/nonexistent/x.sy': No such file or directory\n");
    EXPECT_EQ(outcome.status, 1);
}

// On Linux a directory can be opened for reading and only the read itself fails, so the message
// says "cannot read" where a missing file gives "cannot open".
TEST(CommandLine, DirectoryIsReportedAsUnreadable) {
    auto outcome = run_frontend({"/"});
    EXPECT_EQ(outcome.out, "start...\n");
    EXPECT_EQ(outcome.err, "cannot read '/': Is a directory\n");
    EXPECT_EQ(outcome.status, 1);
}

TEST(CommandLine, EmptyFileIsASyntaxErrorAtEnd) {
    auto outcome = run_frontend({temp_file("")});
    EXPECT_EQ(outcome.out, "start...\n");
    EXPECT_EQ(outcome.err, "1.1: syntax error, unexpected END, expecting VOID or INT or FLOAT or CONST\n");
    EXPECT_EQ(outcome.status, 1);
}

TEST(CommandLine, StartIsWrittenBeforeTheErrorLine) {
    // Separate captures of the two streams cannot show which was written first, so this run
    // collects both in one.
    testing_support::RunOptions merge;
    merge.merge = true;
    auto outcome = run_frontend({temp_file("int main() { return 0 }")}, merge);
    // The closing brace is the 23rd character of the source, which is where the range 1-23 ends.
    EXPECT_EQ(outcome.merged, "start...\n1.1-23: syntax error, unexpected BRB, expecting SEMICOLON\n");
}

TEST(CommandLine, LexErrorsDoNotFailAnAcceptedParse) {
    auto outcome = run_frontend({temp_file("int x; $\n")});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.substr(0, 20), "start...\nLex Error!\n");
}

// `sysy-frontend big.sy | head -1`: the reader goes away after the first
// line of an outline of some hundred megabytes. The program ends at once, by
// SIGPIPE as other Unix tools do, or quietly with status 1 where SIGPIPE is
// ignored, and reports nothing.
TEST(CommandLine, ReaderThatLeavesEarlyEndsTheRunQuietly) {
    // Each further "+ 1" nests the tree deeper and deeper lines are indented more, so 3000 of them
    // give far more output than a pipe holds: the program is still writing when the reader leaves.
    std::string path = temp_file("int main() {\n  return 1" + testing_support::repeat(" + 1", 3000) + ";\n}\n");
    struct Case {
        void (*sigpipe)(int);
        int status;
    };
    for (const Case& c : {Case{SIG_DFL, 128 + SIGPIPE}, Case{SIG_IGN, 1}}) {
        std::string first;
        testing_support::RunOptions options;
        options.read_out = [&first](std::string_view chunk) {
            // With no newline in the chunk, npos + 1 wraps to 0 and first stays empty, which fails
            // the check below. The banner line must therefore arrive whole in the first chunk.
            first = chunk.substr(0, chunk.find('\n') + 1);
            return false;
        };
        signal(SIGPIPE, c.sigpipe);  // the child inherits it
        auto outcome = run_frontend({path}, options);
        // Put back before the next round and later tests, since an ignored SIGPIPE would carry
        // over into every program started afterwards.
        signal(SIGPIPE, SIG_DFL);
        EXPECT_EQ(first, "start...\n");
        EXPECT_FALSE(outcome.hung);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, "");
    }
}
