// Deep and wide programs under a 64 KiB stack: whatever the process's own
// stack, each prints its complete outline and exits 0. The outlines run to
// hundreds of megabytes (each line is indented by its depth), so they are
// checked as they stream in, never kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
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

// The semantic checks on a nest 100,000 deep of each kind, in each mode
// that runs them, on the tiny stack. The innermost name is undeclared, so
// the one message each nest gives shows that the walk reached its bottom;
// "four threads" puts one nest in each of four functions, whose bodies the
// checks share among their threads.
struct SemanticKind {
    const char* name;
    const char* before;  // what opens one level
    const char* after;   // what closes it
    bool statement;      // the nest is a statement of its own (else a returned value)
};

const SemanticKind semantic_kinds[] = {
    {"Calls", "f(", ")", false},      {"Subscripts", "a[", "]", false}, {"Parentheses", "(", ")", false},
    {"UnaryOperators", "-!+", "", false}, {"Blocks", "{", "}", true},
};

struct SemanticMode {
    const char* name;
    const char* option;
    int functions;         // how many functions hold a nest
    const char* jobs;      // SYSY_JOBS for the run (null: as it is)
};

void PrintTo(const SemanticKind& kind, std::ostream* os) { *os << kind.name; }
void PrintTo(const SemanticMode& mode, std::ostream* os) { *os << mode.name; }

const SemanticMode semantic_modes[] = {
    {"Check", "--check", 1, nullptr},
    {"Json", "--emit=json", 1, nullptr},
    {"CheckOnFourThreads", "--check", 4, "4"},
};

constexpr int semantic_depth = 100000;

std::string nested_program(const SemanticKind& kind, int functions) {
    // The unary kind's levels are its operators one by one, three a piece.
    const int pieces = std::string(kind.after).empty() ? semantic_depth / 3 + 1 : semantic_depth;
    std::string nest = repeat(kind.before, pieces) + (kind.statement ? "x;" : "x") + repeat(kind.after, pieces);
    std::string program = "int a[1];\nint f(int v) { return v; }\n";
    for (int i = 0; i < functions; ++i)
        program += "int g" + std::to_string(i) + "() { " + (kind.statement ? nest + " return 0;" : "return " + nest + ";") +
                   " }\n";
    return program + "int main() { return 0; }\n";
}

// A JSON document seen as it streams in: its first bytes, how deep its
// braces and brackets nest, whether they balance and how it ends.
struct JsonShape {
    std::string head;
    long long depth = 0, max_depth = 0;
    bool balanced = true, in_string = false, escaped = false;
    char last = 0;

    bool feed(std::string_view chunk) {
        if (head.size() < 4096) head.append(chunk.substr(0, 4096 - head.size()));
        for (char c : chunk) {
            if (in_string) {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{' || c == '[') {
                max_depth = std::max(max_depth, ++depth);
            } else if (c == '}' || c == ']') {
                if (--depth < 0) balanced = false;
            }
            last = c;
        }
        return true;
    }
};

size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

class DeepSemantics : public ::testing::TestWithParam<std::tuple<SemanticKind, SemanticMode>> {};

TEST_P(DeepSemantics, ReachTheBottomOnATinyStack) {
    const auto& [kind, mode] = GetParam();
    const std::string path = temp_file(nested_program(kind, mode.functions));
    const char* saved = std::getenv("SYSY_JOBS");
    const std::string kept = saved ? saved : "";
    if (mode.jobs) setenv("SYSY_JOBS", mode.jobs, 1);
    JsonShape json;
    RunOptions options;
    options.stack_kib = tiny_stack_kib;
    options.read_out = [&json](std::string_view chunk) { return json.feed(chunk); };
    Outcome run = run_frontend({mode.option, path}, options);
    if (mode.jobs) {
        if (saved) setenv("SYSY_JOBS", kept.c_str(), 1);
        else unsetenv("SYSY_JOBS");
    }

    EXPECT_EQ(run.status, 1) << run.err.substr(0, 2000);
    const size_t functions = size_t(mode.functions);
    EXPECT_EQ(count(run.err, ": error: "), functions) << run.err.substr(0, 2000);
    EXPECT_EQ(count(run.err, ": error: use of undeclared identifier 'x'"), functions) << run.err.substr(0, 2000);
    if (std::string(mode.option) == "--emit=json") {
        EXPECT_TRUE(json.balanced && json.depth == 0 && !json.in_string);
        EXPECT_EQ(json.last, '\n');
        EXPECT_GT(json.max_depth, semantic_depth);
        EXPECT_NE(json.head.find("\"diagnostics\":[{\"severity\":\"error\",\"kind\":\"undeclared_identifier\""),
                  std::string::npos)
            << json.head.substr(0, 300);
    }
}

INSTANTIATE_TEST_SUITE_P(Nests, DeepSemantics,
                         ::testing::Combine(::testing::ValuesIn(semantic_kinds), ::testing::ValuesIn(semantic_modes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
