// Text that ends in the middle of something, as an editor sends it on every
// keystroke: what is missing at the end is said once, with each opener still
// open at most once, and the parse always ends with a tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frontend.h"
#include "test_support.h"

namespace {

using testing_support::lexemes;

// Each message as "line:column: severity: text".
std::vector<std::string> said(const sysy::ParseResult& r) {
    std::vector<std::string> lines;
    for (const sysy::Diagnostic& d : r.diagnostics) {
        auto one = [&](const sysy::Diagnostic& m, const char* severity) {
            sysy::SourcePosition p = r.source->position(m.range.begin);
            lines.push_back(std::to_string(p.line) + ":" + std::to_string(p.column) + ": " + severity + ": " + m.message);
        };
        one(d, d.severity == sysy::Severity::error ? "error" : d.severity == sysy::Severity::warning ? "warning" : "note");
        for (const sysy::Diagnostic& n : d.notes) one(n, "note");
    }
    return lines;
}

size_t errors_of(const sysy::ParseResult& r) {
    return std::count_if(r.diagnostics.begin(), r.diagnostics.end(),
                         [](const sysy::Diagnostic& d) { return d.severity == sysy::Severity::error; });
}

sysy::ParseResult parse_all(const std::string& text) {
    sysy::ParseOptions every;
    every.error_limit = 0;
    return sysy::parse_text(text, "cut.sy", every);
}

struct Ending {
    const char* text;
    std::vector<std::string> messages;
};

// What clang says at the end of the same C text, less its ';' after a
// top-level declarator and the semantic errors.
const Ending endings[] = {
    {"int a = 1 +(", {"1:13: error: expected expression"}},
    {"int main(){ return 1 + (",
     {"1:25: error: expected expression", "1:25: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ a = (", {"1:18: error: expected expression", "1:18: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ if (", {"1:17: error: expected expression", "1:17: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ while (1 + (",
     {"1:25: error: expected expression", "1:25: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ count[ini[",
     {"1:23: error: expected expression", "1:23: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ if (zero() || 0",
     {"1:28: error: expected ')'", "1:16: note: to match this '('", "1:28: error: expected '}'",
      "1:11: note: to match this '{'"}},
    {"int main(){ return", {"1:19: error: expected expression", "1:19: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ if (1) ; else",
     {"1:26: error: expected expression", "1:26: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ x = 1", {"1:18: error: expected ';' after expression", "1:18: error: expected '}'",
                           "1:11: note: to match this '{'"}},
    {"int main(){ if", {"1:15: error: expected '(' after 'if'", "1:15: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ { {",
     {"1:16: error: expected '}'", "1:15: note: to match this '{'",
      "1:16: note: judging by the indentation, the '}' of the block opened on line 1 is missing after this line",
      "1:16: error: expected '}'",
      "1:13: note: to match this '{'", "1:16: error: expected '}'", "1:11: note: to match this '{'"}},
    {"int main(){ int a[2] = {{1,",
     {"1:28: error: expected expression", "1:28: error: expected '}'", "1:25: note: to match this '{'",
      "1:28: error: expected '}'", "1:24: note: to match this '{'", "1:28: error: expected '}'",
      "1:11: note: to match this '{'"}},
    {"int", {"1:4: error: expected identifier"}},
    {"", {"1:1: error: unexpected end of file, expected 'void', 'int', 'float' or 'const'"}},
};

TEST(EndOfInput, WhatIsMissingIsSaidOnceAndEachOpenBraceWithIt) {
    for (const Ending& e : endings) {
        sysy::ParseResult r = parse_all(e.text);
        EXPECT_EQ(said(r), e.messages) << e.text;
        EXPECT_FALSE(r.complete) << e.text;
    }
}

// However long the text before, the ending is said the same, once.
TEST(EndOfInput, TheTextBeforeChangesNothing) {
    const std::string before = testing_support::repeat("int b;\n", 3000);
    struct Tail {
        const char* text;
        size_t items, errors;
    } tails[] = {
        {"int a = 1 +(", 3000, 1},   // the declaration made up is left out
        {"int g(){ if (", 3001, 2},  // the statement is, its function stays
    };
    for (const Tail& tail : tails) {
        sysy::ParseResult r = parse_all(before + tail.text);
        ASSERT_TRUE(r.recovered) << tail.text;
        EXPECT_EQ(r.recovered->declDefList.size(), tail.items) << tail.text;
        EXPECT_EQ(errors_of(r), tail.errors) << tail.text;
    }
}

// Deep and long runs of the same error: one repair a token, a message for
// the first and for each brace still open at the end.
TEST(EndOfInput, RunsOfOneErrorAreSaidOnce) {
    struct Run {
        std::string text;
        size_t errors;
    } runs[] = {
        {"int main(){ a" + testing_support::repeat("[", 20000), 3},
        {"int main(){ return " + testing_support::repeat("(", 20000), 2},
        {"int main(){ " + testing_support::repeat("{ ", 20000), 20001},
        {"int main(){ " + testing_support::repeat("if (1) ", 20000), 2},
        {testing_support::repeat("} ", 20000), 1},
        {testing_support::repeat("1 ", 20000), 1},
    };
    for (const Run& run : runs) {
        sysy::ParseResult r = parse_all(run.text);
        EXPECT_EQ(errors_of(r), run.errors) << run.text.substr(0, 20);
    }
}

// Every program of the corpus that parses, cut after a token: no error
// before the cut, at most one for what is missing and one for each bracket
// left open, and a tree.
TEST(EndOfInput, ProgramsCutAfterAnyToken) {
    const std::filesystem::path corpus = SYSY_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const std::vector<std::string> programs = testing_support::sy_files_under(corpus.string());
    std::mt19937 random(24);
    size_t cuts = 0;
    for (size_t p = 0; p < programs.size(); p += 4) {
        const std::string text = testing_support::read_file(programs[p]);
        if (!sysy::parse_text(text, "whole.sy").ok()) continue;  // the few that are not SysY
        const std::vector<testing_support::Lexeme> tokens = lexemes(text);
        // A small program at every token, the others at a few.
        std::vector<size_t> at;
        if (tokens.size() <= 60) {
            for (size_t i = 0; i < tokens.size(); ++i) at.push_back(i);
        } else {
            for (int i = 0; i < 12; ++i) at.push_back(random() % tokens.size());
        }
        for (size_t i : at) {
            size_t open = 0;
            for (size_t j = 0; j <= i; ++j) {
                const std::string& t = tokens[j].text;
                if (t == "(" || t == "[" || t == "{") ++open;
                else if ((t == ")" || t == "]" || t == "}") && open > 0) --open;
            }
            const std::string cut = text.substr(0, tokens[i].end);
            sysy::ParseResult r = parse_all(cut);
            ++cuts;
            SCOPED_TRACE(std::filesystem::path(programs[p]).filename().string() + " cut after token " + std::to_string(i) + " '" +
                         tokens[i].text + "'");
            EXPECT_TRUE(r.recovered || r.tree);
            EXPECT_LE(errors_of(r), open + 1);
            for (const sysy::Diagnostic& d : r.diagnostics) {
                if (d.severity == sysy::Severity::error) {
                    EXPECT_GE(d.range.begin, tokens[i].begin) << d.message;
                }
            }
        }
    }
    EXPECT_GT(cuts, 1000u);
}

}  // namespace
