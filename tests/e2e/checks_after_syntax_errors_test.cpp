// The semantic checks in the same run as a parse with syntax errors: in the
// option mode's own forms, within the one error limit; the first way and
// --diagnostics=bison say only what they always said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using testing_support::count_of;
using testing_support::Outcome;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

// One syntax error, then four undeclared names on lines of their own.
const char* const program =
    "int main() {\n"
    "  int x = 1 +;\n"
    "  a = 1;\n"
    "  b = 2;\n"
    "  c = 3;\n"
    "  return d;\n"
    "}\n";

}  // namespace

TEST(ChecksAfterSyntaxErrors, OneLimitForBothAndTheNoteNamesIt) {
    const std::string file = temp_file(program);
    struct Case {
        std::string limit;
        size_t shown;
        std::string more;  // the last note's message, or empty
    };
    for (const Case& c : {Case{"--error-limit=0", 5, ""}, Case{"--error-limit=5", 5, ""},
                          Case{"--error-limit=3", 3, "too many errors: 2 more not shown (the error limit is 3)"},
                          Case{"--error-limit=1", 1, "too many errors: 4 more not shown (the error limit is 1)"}}) {
        SCOPED_TRACE(c.limit);
        Outcome outcome = run_frontend({"--check", c.limit, file});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(count_of(outcome.err, ": error: "), c.shown) << outcome.err;
        EXPECT_NE(outcome.err.find(file + ":2:14: error: expected expression"), std::string::npos) << outcome.err;
        if (c.shown > 1) {
            EXPECT_NE(outcome.err.find(file + ":3:3: error: use of undeclared identifier 'a'"), std::string::npos)
                << outcome.err;
        }
        EXPECT_EQ(count_of(outcome.err, "too many errors"), c.more.empty() ? 0u : 1u) << outcome.err;
        if (!c.more.empty()) {
            EXPECT_NE(outcome.err.find(file + ": note: " + c.more + "\n"), std::string::npos) << outcome.err;
        }
    }
}

TEST(ChecksAfterSyntaxErrors, NotInTheEstablishedForms) {
    const std::string file = temp_file(program);
    for (const std::vector<std::string>& args : {std::vector<std::string>{file},
                                                 std::vector<std::string>{"--diagnostics=bison", file}}) {
        Outcome outcome = run_frontend(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "start...\n");
        EXPECT_EQ(outcome.err, "1.1-28: syntax error, unexpected SEMICOLON\n");
    }
}
