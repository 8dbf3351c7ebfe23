// What the library gives after syntax errors: the tree of what parsed, the
// broken items left out and said so, the names a left-out item spelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "frontend.h"

namespace {

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

size_t errors_of(const sysy::ParseResult& r) {
    return std::count_if(r.diagnostics.begin(), r.diagnostics.end(),
                         [](const sysy::Diagnostic& d) { return d.severity == sysy::Severity::error; });
}

TEST(Recovery, TheTreeOfWhatParsedWithTheBrokenItemsLeftOut) {
    const std::string text =
        "int g = 1;\n"
        "int f(int a) {\n"
        "  int b = a + 1\n"       // a ';' missing: put in, the item stays
        "  int c = b * ;\n"      // an operand missing: made up, the item goes
        "  return b;\n"
        "}\n"
        "int main() { return f(g); }\n";
    sysy::ParseResult r = sysy::parse_text(text, "a.sy");
    EXPECT_FALSE(r.tree);  // a later stage sees no partial tree there
    EXPECT_FALSE(r.complete);
    EXPECT_FALSE(r.ok());
    ASSERT_TRUE(r.recovered);
    EXPECT_EQ(errors_of(r), 2u);
    ASSERT_EQ(r.recovered->declDefList.size(), 3u);
    const auto& f = r.recovered->declDefList[1]->funcDef;
    ASSERT_TRUE(f);
    EXPECT_EQ(f->identifier, "f");
    // b's declaration and the return stay; c's declaration is left out.
    ASSERT_EQ(f->block->blockItemList.size(), 2u);
    EXPECT_TRUE(f->block->blockItemList[0]->varDecl);
    EXPECT_TRUE(f->block->blockItemList[1]->stmt);
    ASSERT_FALSE(r.dropped.empty());
    EXPECT_EQ(r.source->text_of(r.dropped.front()), "int c = b * ;");
    EXPECT_TRUE(has(r.dropped_names, "c"));
    EXPECT_FALSE(has(r.dropped_names, "f"));
}

TEST(Recovery, OffItStopsAtTheFirstError) {
    sysy::ParseOptions stop;
    stop.recover = false;
    sysy::ParseResult r = sysy::parse_text("int a = ;\nint b = ;\n", "a.sy", stop);
    EXPECT_FALSE(r.tree);
    EXPECT_FALSE(r.recovered);
    EXPECT_EQ(errors_of(r), 1u);
    EXPECT_EQ(r.diagnostics.front().established, "1.1-9: syntax error, unexpected SEMICOLON");
}

// The established line of the first error is the same either way.
TEST(Recovery, TheFirstErrorKeepsItsEstablishedLine) {
    for (const char* text : {"int main() { return 0 }", "int a = ;\nint b = ;\n", "int main() {\n  x = (1;\n",
                             "void f() { }\n}\n", ""}) {
        sysy::ParseOptions stop;
        stop.recover = false;
        sysy::ParseResult first = sysy::parse_text(text, "a.sy", stop);
        sysy::ParseResult recovered = sysy::parse_text(text, "a.sy");
        ASSERT_FALSE(first.diagnostics.empty()) << text;
        ASSERT_FALSE(recovered.diagnostics.empty()) << text;
        EXPECT_EQ(recovered.diagnostics.front().established, first.diagnostics.front().established) << text;
    }
}

// Past the error limit recovery stops; the engine says how many more.
TEST(Recovery, TheErrorLimitBoundsTheReports) {
    std::string text = "int main() {\n";
    for (int i = 0; i < 50; ++i) text += "  a = (1;\n  b = 2;\n";
    text += "}\n";
    sysy::ParseOptions few;
    few.error_limit = 5;
    sysy::ParseResult r = sysy::parse_text(text, "a.sy", few);
    EXPECT_EQ(errors_of(r), 5u);
    EXPECT_EQ(r.diagnostics.back().kind, sysy::DiagnosticKind::too_many_errors);
    few.error_limit = 0;
    EXPECT_EQ(errors_of(sysy::parse_text(text, "a.sy", few)), 50u);
}

// The note past the limit counts every error hidden, syntax errors and the
// scanner's alike, as a run without a limit reports them; past a bound of
// hidden errors recovery stops and the note says "over".
TEST(Recovery, TheErrorLimitCountsWhatItHides) {
    auto program = [](int errors, const char* line) {
        std::string text = "int main() {\n  int x;\n";
        for (int i = 0; i < errors; ++i) text += line;
        return text + "  return 0;\n}\n";
    };
    struct Case {
        std::string text;
        size_t limit;
        std::string more;  // the last note's message; empty: none
    };
    const std::string six = program(6, "  x = ;\n");
    const std::string mixed = program(4, "  x = 1 +;\n  x = 2 @;\n  if (x) {\n  x = (1;\n  }\n");
    for (const Case& c : {Case{six, 2, "too many errors: 4 more not shown (the error limit is 2)"},
                          Case{six, 5, "too many errors: 1 more not shown (the error limit is 5)"},
                          Case{six, 6, ""}, Case{six, 1, "too many errors: 5 more not shown (the error limit is 1)"},
                          Case{mixed, 3, "too many errors: 9 more not shown (the error limit is 3)"},
                          Case{program(1100, "  x = ;\n"), 20,
                               "too many errors: over 1000 more not shown (the error limit is 20)"}}) {
        sysy::ParseOptions options;
        options.error_limit = 0;
        const size_t all = errors_of(sysy::parse_text(c.text, "a.sy", options));
        options.error_limit = c.limit;
        sysy::ParseResult r = sysy::parse_text(c.text, "a.sy", options);
        SCOPED_TRACE(c.more);
        EXPECT_EQ(errors_of(r), std::min(all, c.limit));
        ASSERT_FALSE(r.diagnostics.empty());
        const sysy::Diagnostic& last = r.diagnostics.back();
        EXPECT_EQ(last.kind == sysy::DiagnosticKind::too_many_errors ? last.message : "", c.more);
        if (c.more.find("over") == std::string::npos && !c.more.empty()) {
            EXPECT_EQ(c.more, "too many errors: " + std::to_string(all - c.limit) +
                                  " more not shown (the error limit is " + std::to_string(c.limit) + ")");
        }
    }
}

// A fix-it is offered only where the text with it applied parses on past
// it to the end of its statement on its line; those offered are marked as
// checked. A ')' that would close the condition before its '(' call, or a
// swap that is not the whole mistake, is left out; the message stays.
TEST(Recovery, FixItsAreOfferedOnlyWhereTheyMend) {
    struct Case {
        const char* text;
        const char* message;      // the first error's
        const char* replacement;  // its fix-it's, or null for none
    };
    for (const Case& c : {
             Case{"int main() {\n  int a = 1\n  return a;\n}\n", "expected ';' at end of declaration", ";"},
             Case{"int main() {\n  int a;\n  a = (1 + 2;\n  return a;\n}\n", "expected ')'", ")"},
             Case{"int main() {\n  int a;\n  a = 1;;\n  a = a a;\n  return a;\n}\n", "extraneous identifier 'a'", ""},
             Case{"int main() {\n  int d;\n  ( if!d) {\n  }\n  return 0;\n}\n", "expected 'if' before '(', not after it",
                  "if ("},
             Case{"int main() {\n  int c;\n  if (c == 32 || c == 10(c {\n    c = 1;\n  }\n  return c;\n}\n",
                  "expected ')'", nullptr},
             Case{"int main() {\n  int a, b, c;\n  if ((a > 0 || b > 0) && c > 0) {\n  }\n  return 0;\n}\n",
                  "unexpected '>', expected ')'", nullptr},
         }) {
        sysy::ParseResult r = sysy::parse_text(c.text, "a.sy");
        SCOPED_TRACE(c.text);
        ASSERT_FALSE(r.diagnostics.empty());
        const sysy::Diagnostic& first = r.diagnostics.front();
        EXPECT_EQ(first.message, c.message);
        if (!c.replacement) {
            EXPECT_TRUE(first.fixits.empty());
            continue;
        }
        ASSERT_EQ(first.fixits.size(), 1u);
        EXPECT_EQ(first.fixits.front().replacement, c.replacement);
        EXPECT_TRUE(first.fixits.front().verified);
    }
}

}  // namespace
