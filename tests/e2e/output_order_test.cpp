// The outline goes out through a large buffer, flushed at its end; scanner
// messages and the error line are flushed as they are written. These tests
// capture standard output and standard error once apart and once as one
// stream, and check the bytes of both and their order.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using testing_support::Outcome;
using testing_support::printed_outline;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

struct Captures {
    Outcome apart;
    Outcome merged;
};

Captures run_both_ways(const std::string& source) {
    std::string path = temp_file(source);
    testing_support::RunOptions merge;
    merge.merge = true;
    return {run_frontend({path}), run_frontend({path}, merge)};
}

// Many small functions: an outline several times the size of the buffer.
std::string large_program() {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "int f" + std::to_string(i) + "(int a) { while (a < 10) { a = a + 1; } return a * 2; }\n";
    return text;
}

}  // namespace

TEST(OutputOrder, ScannerMessagesThenSyntaxError) {
    auto run = run_both_ways("int x; $ int y = 1 $;\nint main() { return 0 }\n");
    const std::string out = "start...\nLex Error!\nLex Error!\n";
    const std::string err = "1.1-46: syntax error, unexpected BRB, expecting SEMICOLON\n";
    EXPECT_EQ(run.apart.out, out);
    EXPECT_EQ(run.apart.err, err);
    EXPECT_EQ(run.apart.status, 1);
    EXPECT_EQ(run.merged.merged, out + err);
}

TEST(OutputOrder, ScannerMessagesBeforeTheOutlineOfAnAcceptedParse) {
    // The messages come first, the outline follows unchanged, nothing
    // reaches standard error, and one capture holds the same bytes.
    const struct {
        const char* name;
        std::string program;
        std::string messages;
        std::string source;
    } cases[] = {
        {"lex error and unterminated comment", "int main() { return 0; }\n", "Lex Error!\nError:Unterminated comment!\n",
         "int main() { return 0; } $\n/* never closed\n"},
        {"outline larger than the buffer", large_program(), "Lex Error!\n", "$\n" + large_program()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = run_both_ways(c.source);
        const std::string out = "start...\n" + c.messages + printed_outline(c.program);
        EXPECT_EQ(run.apart.out, out);
        EXPECT_EQ(run.apart.err, "");
        EXPECT_EQ(run.apart.status, 0);
        EXPECT_EQ(run.merged.merged, out);
    }
}
