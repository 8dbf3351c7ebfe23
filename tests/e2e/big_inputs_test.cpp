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

const std::string huge(64 << 20, 'a');

struct HugeToken {
    const char* name;
    std::string source;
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
    auto outcome = run_frontend({temp_file(GetParam().source)}, options);
    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    const std::string end = "\nCompUnit\nend...\n";
    EXPECT_EQ(tail.substr(tail.size() - std::min(tail.size(), end.size())), end);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, Huge,
    ::testing::Values(HugeToken{"BlockComment", "int x; /*" + huge + "*/\n"},
                      HugeToken{"UnterminatedComment", "int x; /*" + huge},
                      HugeToken{"LineComment", "int x; //" + huge + "\n"},
                      HugeToken{"Identifier", "int " + huge + ";\n"},
                      HugeToken{"StringLiteral", "int main() { f(\"" + huge + "\"); }\n"},
                      HugeToken{"Number", "int x = 1" + std::string(huge.size(), '0') + ";\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
