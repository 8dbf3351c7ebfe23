// Two faults found once and kept fixed: an outline (or any other output,
// --help and --version too) that cannot be written ends the run with one
// line and status 1; a string literal left open is
// scanned once, not again from each later quote, which took time quadratic
// in the number of quotes (36 s for 160 KB of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::Outcome;
using testing_support::printed_outline;
using testing_support::repeat;
using testing_support::RunOptions;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

const std::string start = "start...\n";

// ---- Unwritable standard output ----

TEST(Faults, UnwritableOutputEndsWithOneLineAndStatus1) {
    const struct {
        const char* name;
        std::string program;  // empty: no file
        std::vector<std::string> options = {};  // before the file
    } programs[] = {
        {"small", "int main() { return 0; }\n"},
        {"outline larger than the buffer", repeat("int f(int a) { while (a < 10) { a = a + 1; } return a; }\n", 3000)},
        {"syntax error", "int main() { return 0 }\n"},
        {"--emit=json", "int main() { return 0; }\n", {"--emit=json"}},
        {"--version", "", {"--version"}},
        {"--help", "", {"--help"}},
        {"-h and a file", "int main() { return 0; }\n", {"-h"}},
    };
    const struct {
        const char* name;
        int error;  // what writing to it fails with
        std::string out_file;
        bool close_out;
    } targets[] = {
        {"/dev/full", ENOSPC, "/dev/full", false},
        {"closed", EBADF, "", true},
    };
    for (const auto& program : programs) {
        std::vector<std::string> args = program.options;
        if (!program.program.empty()) args.push_back(temp_file(program.program));
        for (const auto& target : targets) {
            SCOPED_TRACE(std::string(program.name) + " to " + target.name);
            RunOptions options;
            options.out_file = target.out_file;
            options.close_out = target.close_out;
            Outcome outcome = run_frontend(args, options);
            EXPECT_EQ(outcome.status, 1);  // not 128 + a signal
            EXPECT_EQ(outcome.err, "sysy-frontend: cannot write standard output: " +
                                       std::string(std::strerror(target.error)) + "\n");
        }
    }
}

// ---- A string literal left open ----

// `int a;` and then `n` times `piece`, each an escaped quote: the quote that
// follows a backslash opens a literal that finds no closing quote, and every
// later quote is inside it. Scanned one match at a time, each backslash and
// each quote is a character that begins no token: 2n "Lex Error!" lines,
// then the outline of `int a;`.
struct OpenString {
    const char* name;
    const char* piece;
};

class UnterminatedStringOutput : public ::testing::TestWithParam<OpenString> {};

void PrintTo(const OpenString& c, std::ostream* os) { *os << c.name; }

TEST_P(UnterminatedStringOutput, EachBackslashAndQuoteIsALexError) {
    const std::string tail = printed_outline("int a;\n");
    for (int n : {1, 2, 1000}) {
        SCOPED_TRACE(n);
        Outcome outcome = run_frontend({temp_file("int a;" + repeat(GetParam().piece, n) + "\n")});
        EXPECT_EQ(outcome.out, start + repeat("Lex Error!\n", 2 * n) + tail);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, UnterminatedStringOutput,
                         ::testing::Values(OpenString{"OnOneLine", "\\\""}, OpenString{"OneALine", "\\\"\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A guard against the quadratic scan, not a measure of speed: eight times the
// quotes may cost at most about eight times the processor time, with room to
// spare (the quadratic scan costs 64 times, minutes at the larger size). Each
// size runs three times and its fastest run counts; a run's time includes the
// process's start. A run at twice the bound or more ends the measuring.
TEST(UnterminatedString, EightTimesTheQuotesCostAboutEightTimesTheTime) {
    const int small = 20000, large = 8 * small;
    const std::string tail = printed_outline("int a;\n");
    auto fastest = [&](int n, double enough) {
        std::string path = temp_file("int a;" + repeat("\\\"", n) + "\n");
        double best = 0;
        for (int run = 0; run < 3; ++run) {
            RunOptions options;
            options.discard_out = run > 0;
            Outcome outcome = run_frontend({path}, options);
            EXPECT_EQ(outcome.status, 0);
            if (run == 0) {
                EXPECT_TRUE(outcome.out == start + repeat("Lex Error!\n", 2 * n) + tail) << n;
            }
            best = run == 0 ? outcome.cpu_seconds : std::min(best, outcome.cpu_seconds);
            if (best > enough) break;
        }
        return best;
    };
    double small_seconds = std::max(fastest(small, 1e9), 1e-3);
    const double bound = 24 * small_seconds;
    double large_seconds = fastest(large, 2 * bound);
    std::cout << small << " quotes: " << small_seconds << " s, " << large << ": " << large_seconds << " s\n";
    EXPECT_LT(large_seconds, bound);
}

// A backslash before a line break cannot end a literal in the program: the
// rewriting gives every line a trailing space, so the backslash escapes the
// space and the literal goes on to the first quote of the next line. The
// literal after that quote is a literal still.
TEST(UnterminatedString, BackslashNewlineInsideALiteralThenAnotherLiteral) {
    Outcome outcome = run_frontend({temp_file("int main() {\n  f(\"\\\n\", \"ok\");\n}\n")});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, start + printed_outline("int main() {\n  f(\"\\ \n\", \"ok\");\n}\n"));
    EXPECT_NE(outcome.out.find("stringConst:\"ok\"\n"), std::string::npos);
}

}  // namespace
