// Deep and wide programs under a 64 KiB stack: whatever the process's own
// stack, each prints its complete outline and exits 0. The outlines run to
// hundreds of megabytes (each line is indented by its depth), so they are
// checked as they stream in, never kept.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::Outcome;
using testing_support::repeat;
using testing_support::RunOptions;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

constexpr long tiny_stack_kib = 64;

// The outline seen line by line: how many lines, how deep, how many nodes of
// each class, and whether every node's closing line matches its header.
struct Shape {
    long long lines = 0;
    long long max_level = 0;
    std::map<std::string, long long> nodes;
    std::string first, last;
    bool balanced = true;

    bool operator==(const Shape& other) const {
        return lines == other.lines && max_level == other.max_level && nodes == other.nodes &&
               first == other.first && last == other.last && balanced == other.balanced;
    }
};

void PrintTo(const Shape& shape, std::ostream* os) {
    *os << shape.lines << " lines, " << shape.max_level << " levels, " << (shape.balanced ? "" : "un")
        << "balanced, first \"" << shape.first << "\", last \"" << shape.last << "\",";
    for (const auto& [label, count] : shape.nodes) *os << " " << label << ":" << count;
}

class ShapeReader {
public:
    bool feed(std::string_view chunk) {
        for (size_t end; (end = chunk.find('\n')) != std::string_view::npos; chunk.remove_prefix(end + 1)) {
            if (partial_.empty()) {
                line(chunk.substr(0, end));
            } else {
                partial_.append(chunk.substr(0, end));
                line(partial_);
                partial_.clear();
            }
        }
        partial_.append(chunk);
        return true;
    }

    Shape finish() {
        if (!partial_.empty() || !open_.empty()) shape_.balanced = false;
        return shape_;
    }

private:
    struct Open {
        std::string label;
        long long level;
    };

    // A line is "--" times its level, then its text. Node labels start with a
    // capital; a label that matches the innermost open node at the same level
    // closes it, any other opens a child, which may not sit shallower.
    void line(std::string_view text) {
        size_t dashes = 0;
        while (dashes < text.size() && text[dashes] == '-') ++dashes;
        long long level = static_cast<long long>(dashes / 2);
        text.remove_prefix(dashes / 2 * 2);

        if (shape_.lines++ == 0) shape_.first = text;
        shape_.last = text;
        if (level > shape_.max_level) shape_.max_level = level;
        if (!open_.empty() && level < open_.back().level) shape_.balanced = false;
        if (text.empty() || text[0] < 'A' || text[0] > 'Z') return;
        if (!open_.empty() && open_.back().level == level && open_.back().label == text) {
            open_.pop_back();
        } else {
            open_.push_back({std::string(text), level});
            ++shape_.nodes[open_.back().label];
        }
    }

    Shape shape_;
    std::vector<Open> open_;
    std::string partial_;
};

struct TinyRun {
    Outcome outcome;
    Shape shape;
};

TinyRun run_tiny_stack(const std::string& source) {
    ShapeReader reader;
    RunOptions options;
    options.stack_kib = tiny_stack_kib;
    options.read_out = [&reader](std::string_view chunk) { return reader.feed(chunk); };
    TinyRun run;
    run.outcome = run_frontend({temp_file(source)}, options);
    run.shape = reader.finish();
    return run;
}

std::string in_main(const std::string& body) { return "int main() {\n" + body + "\n}\n"; }

// n operands joined by `op`.
std::string chain(const std::string& operand, const std::string& op, int n) {
    return operand + repeat(op + operand, n - 1);
}

struct DeepCase {
    const char* name;
    std::function<std::string(int)> source;  // the program at size n
    int n;
    const char* label;    // a class that the size multiplies
    long long count;      // its nodes at size n
};

const std::vector<DeepCase>& deep_cases() {
    static const std::vector<DeepCase> cases = {
        {"SumOf5000Terms", [](int n) { return in_main("return " + chain("1", "+", n) + ";"); },
         5000, "MulExp", 5000},
        {"Nested2000Parentheses",
         [](int n) { return in_main("return " + repeat("(", n) + "1" + repeat(")", n) + ";"); },
         2000, "PrimaryExp", 2001},
        {"Nested2000PrefixOperators",
         [](int n) {
             std::string ops;
             for (int i = 0; i < n; ++i) ops += "+-!"[i % 3];
             return in_main("return " + ops + "1;");
         },
         2000, "UnaryOp", 2000},
        {"Nested2000Blocks", [](int n) { return in_main(repeat("{", n) + repeat("}", n)); },
         2000, "Block", 2001},
        {"ElseIfChainOf2000",
         [](int n) { return in_main("if (x) x = 1;" + repeat(" else if (x) x = 1;", n - 1)); },
         2000, "SelectStmt", 2000},
        {"Nested2000WhileBodies", [](int n) { return in_main(repeat("while (x) ", n) + "break;"); },
         2000, "IterationStmt", 2000},
        {"Nested2000BraceInitialisers",
         [](int n) { return "int a[1] = " + repeat("{", n) + "1" + repeat("}", n) + ";\n"; },
         2000, "InitVal", 2001},
        {"ChainOf5000Multiplications",
         [](int n) { return in_main("return " + chain("1", "*", n + 1) + ";"); }, 5000, "MulExp", 5001},
        {"ChainOf5000LessThan",
         [](int n) { return in_main("if (" + chain("1", "<", n + 1) + ") return 1;"); }, 5000, "RelExp", 5001},
        {"ChainOf5000Equalities",
         [](int n) { return in_main("if (" + chain("1", "==", n + 1) + ") return 1;"); }, 5000, "EqExp", 5001},
        {"ChainOf5000Ands",
         [](int n) { return in_main("if (" + chain("1", "&&", n + 1) + ") return 1;"); }, 5000, "LAndExp", 5001},
        {"ChainOf5000Ors",
         [](int n) { return in_main("if (" + chain("1", "||", n + 1) + ") return 1;"); }, 5000, "LOrExp", 5001},
        {"CallWith100000Arguments", [](int n) { return in_main("f(" + chain("1", ",", n) + ");"); },
         100000, "Exp", 100001},
    };
    return cases;
}

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class Deep : public ::testing::TestWithParam<DeepCase> {};

// Each case grows by a fixed piece, so its outline at size n is the outline
// at size 1 plus n - 1 times what size 2 adds: a truncated or garbled outline
// cannot match that.
TEST_P(Deep, PrintsTheWholeOutlineOnATinyStack) {
    const DeepCase& c = GetParam();
    TinyRun one = run_tiny_stack(c.source(1)), two = run_tiny_stack(c.source(2));
    TinyRun big = run_tiny_stack(c.source(c.n));

    EXPECT_EQ(big.outcome.status, 0);
    EXPECT_EQ(big.outcome.err, "");
    EXPECT_TRUE(big.shape.balanced);
    EXPECT_EQ(big.shape.first, "start...");
    EXPECT_EQ(big.shape.last, "end...");
    EXPECT_EQ(big.shape.nodes[c.label], c.count);

    Shape expected = one.shape;
    long long steps = c.n - 1;
    expected.lines += steps * (two.shape.lines - one.shape.lines);
    expected.max_level += steps * (two.shape.max_level - one.shape.max_level);
    for (auto& [label, count] : expected.nodes) count += steps * (two.shape.nodes[label] - count);
    for (const auto& [label, count] : two.shape.nodes)
        if (!one.shape.nodes.count(label)) expected.nodes[label] = steps * count;
    EXPECT_EQ(big.shape, expected);
    EXPECT_GT(two.shape.lines, one.shape.lines);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Deep, ::testing::ValuesIn(deep_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A syntax error after a deep expression: the parser frees the abandoned
// subtree, which recurses as deep as the subtree, on the same tiny stack.
TEST(Deep, FreesAnAbandonedDeepSubtree) {
    for (const std::string& expression : {repeat("(", 2000) + "1" + repeat(")", 2000), chain("1", "+", 5000)}) {
        std::string source = in_main("return " + expression);
        TinyRun run = run_tiny_stack(source);
        EXPECT_EQ(run.outcome.status, 1);
        const std::string message = ": syntax error, unexpected BRB, expecting SEMICOLON\n";
        ASSERT_GT(run.outcome.err.size(), message.size());
        EXPECT_EQ(run.outcome.err.substr(run.outcome.err.size() - message.size()), message);
        EXPECT_EQ(run.shape.lines, 1);
    }
}

}  // namespace
