// Where a semantic error points, as clang points it on the same C: a bad
// subscript at its '[', a scalar initialised with the wrong type at the
// declared name, an argument too many at that argument.
#include <gtest/gtest.h>

#include <string>

#include "frontend.h"
#include "semantic_model.h"

TEST(SemanticCarets, StandWhereClangPutsThem) {
    const std::string head = "void v() { return; }\nint f() { return 1; }\nint main() {\n  int a[4];\n";
    struct Case {
        std::string line;    // the fifth line of the program, in main
        std::string at;      // the text the caret stands on
        std::string message; // the start of the error's message
    } cases[] = {
        {"  int s = a[1.5];", "[1.5]", "array subscript is not an integer"},
        {"  int s = a[ 1.5];", "[ 1.5]", "array subscript is not an integer"},
        {"  float x = v();", "x = v", "initializing 'float' with an expression of incompatible type 'void'"},
        {"  int z = a;", "z = a", "initializing 'int' with an expression of incompatible type 'int[4]'"},
        {"  int y = f(1);", "1);", "too many arguments to function call"},
        // In a list, the element itself, as clang says it.
        {"  int b[2] = {1, v()};", "v()}", "initializing 'int' with an expression of incompatible type 'void'"},
    };
    for (const Case& c : cases) {
        const std::string text = head + c.line + "\n  return 0;\n}\n";
        sysy::ParseResult parsed = sysy::parse_text(text);
        ASSERT_TRUE(parsed.tree) << c.line;
        sysy::SemanticModel model = sysy::analyze(parsed);
        ASSERT_FALSE(model.diagnostics().empty()) << c.line;
        const sysy::Diagnostic& d = model.diagnostics().front();
        EXPECT_EQ(d.message.rfind(c.message, 0), 0u) << c.line << ": " << d.message;
        EXPECT_EQ(d.range.begin, head.size() + c.line.find(c.at)) << c.line << ": " << d.message;
    }
}
