// The human form's source lines: bounded however long the line, escaped
// however odd its bytes.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using testing_support::Outcome;
using testing_support::run_frontend;
using testing_support::temp_file;

// A 100 KB line with a stray character every 100 bytes: each message shows
// about 80 columns of the line, not the whole line again (that was 15 GB of
// output for a line with more strays).
TEST(HumanForm, ALongLineWithManyStraysGivesBoundedOutput) {
    std::string line;
    for (int i = 0; i < 1000; ++i) line += "int a" + std::to_string(i) + ";" + std::string(88 - std::to_string(i).size(), ' ') + "@ ";
    std::string file = temp_file(line + "\n");
    Outcome outcome = run_frontend({"--check", "--diagnostics=human", file});
    EXPECT_EQ(outcome.status, 1);
    // 1000 messages of a few hundred bytes each at most.
    EXPECT_LT(outcome.err.size(), 1000u * 400u);
    EXPECT_NE(outcome.err.find("..."), std::string::npos);
    for (size_t at = 0, end; (end = outcome.err.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LT(end - at, 200u);
}

TEST(HumanForm, ControlBytesAreShownEscaped) {
    std::string file = temp_file("int a;\x1b[2J\n");
    Outcome outcome = run_frontend({"--check", "--diagnostics=human", file});
    EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("<U+001B>"), std::string::npos) << outcome.err;
}

TEST(HumanForm, AByteOrderMarkIsOneWarning) {
    std::string file = temp_file("\xEF\xBB\xBFint main() { return 0; }\n");
    Outcome outcome = run_frontend({"--check", "--diagnostics=human", file});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err.rfind(file + ":1:1: warning: a UTF-8 byte order mark begins the file", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find("error"), std::string::npos) << outcome.err;
    // The first way keeps its three messages.
    Outcome established = run_frontend({file});
    EXPECT_NE(established.out.find("Lex Error!\nLex Error!\nLex Error!\n"), std::string::npos);
}

// Several files with the outline: each one's output under a header as
// head writes it; the messages, human by default, name their file.
TEST(HumanForm, SeveralFilesEachUnderAHeader) {
    std::string good = temp_file("int main() { return 0; }\n");
    std::string bad = temp_file("int main() { return 0 }\n");
    Outcome outcome = run_frontend({"--", good, bad});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out.rfind("==> " + good + " <==\nstart...\n", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("end...\n\n==> " + bad + " <==\nstart...\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err.rfind(bad + ":1:22: error: expected ';' after return statement\n", 0), 0u) << outcome.err;
    // One file: no header.
    Outcome one = run_frontend({"--", good});
    EXPECT_EQ(one.out.rfind("start...\n", 0), 0u) << one.out;
    // --check prints no outline, so no header either.
    Outcome checked = run_frontend({"--check", good, bad});
    EXPECT_EQ(checked.out, "");
}
