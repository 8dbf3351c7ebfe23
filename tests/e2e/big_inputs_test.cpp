// Single tokens of many megabytes: each is scanned in time linear in its
// length (a quadratic scan would run for many minutes and trip the hang
// guard) and the program prints its outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::RunOptions;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

// The token's 64 MB are made by the test that needs them: every test of this
// program runs in a process of its own, which would otherwise make all six.
struct HugeToken {
    const char* name;
    const char* before;  // the source around the token's 64 MB of `fill`
    const char* after;
    char fill;

    std::string source() const { return before + std::string(size_t(64) << 20, fill) + after; }
};

class Huge : public ::testing::TestWithParam<HugeToken> {};

void PrintTo(const HugeToken& token, std::ostream* os) { *os << token.name; }

TEST_P(Huge, TokenIsScannedAndTheOutlinePrinted) {
    std::string tail;
    RunOptions options;
    options.read_out = [&tail](std::string_view chunk) {
        tail.append(chunk);
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        return true;
    };
    auto outcome = run_frontend({temp_file(GetParam().source())}, options);
    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    const std::string end = "\nCompUnit\nend...\n";
    EXPECT_EQ(tail.substr(tail.size() - std::min(tail.size(), end.size())), end);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, Huge,
    ::testing::Values(HugeToken{"BlockComment", "int x; /*", "*/\n", 'a'},
                      HugeToken{"UnterminatedComment", "int x; /*", "", 'a'},
                      HugeToken{"LineComment", "int x; //", "\n", 'a'},
                      HugeToken{"Identifier", "int ", ";\n", 'a'},
                      HugeToken{"StringLiteral", "int main() { f(\"", "\"); }\n", 'a'},
                      HugeToken{"Number", "int x = 1", ";\n", '0'}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
