// Nesting as deep as the front end parses: blocks, ifs, loops, parentheses,
// unary operators and && chains a hundred thousand levels deep lower
// without a signal (the walk moves onto fresh stacks), and verify.
#include <gtest/gtest.h>

#include "codegen_support.h"
#include "test_support.h"

namespace {

using testing_support::repeat;

TEST(DeepLowering, HundredThousandLevelsLowerAndVerify) {
    const int n = 100000;
    std::string program = "int main() {\n  int x = getint();\n";
    program += "  " + repeat("{", n) + " x = x + 1; " + repeat("}", n) + "\n";
    program += "  " + repeat("if (x) ", n) + "x = 2;\n";
    program += "  " + repeat("while (x) ", n) + "break;\n";
    program += "  x = " + repeat("x + (", n) + "x" + repeat(")", n) + ";\n";
    program += "  x = " + repeat("- ", n) + "x;\n";
    program += "  if (" + repeat("x && ", n) + "x) x = !" + repeat("!", n) + "x;\n";
    program += "  return x;\n}\n";
    auto lowered = codegen_testing::lower_parsed(sysy::parse_text(program, "deep.sy"), true, false);
    ASSERT_EQ(lowered.rejected, "");
    EXPECT_EQ(lowered.broken.substr(0, 2000), "");
}

}  // namespace
