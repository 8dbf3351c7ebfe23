// --verify on generated programs: stray characters at random places, their
// expectations in every form the directives take, then one expectation
// spoilt at a time, with the report that must say so.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

using testing_support::Outcome;
using testing_support::run_frontend;
using testing_support::RunOptions;
using testing_support::temp_file;

namespace {

// A program whose lines hold stray characters, with a directive for each.
struct Generated {
    struct Stray {
        uint32_t line;  // in the file
        char c;
        size_t directive;  // its directive's index
    };
    std::vector<std::string> header, code, footer;  // the file's lines, in three parts
    std::vector<Stray> strays;
    // Each directive: the part, the index of its line in the part, and the
    // text of the directive in it.
    struct Directive {
        int part;  // 0 header, 1 code (on the stray's own line), 2 footer
        size_t at;
        std::string text;
    };
    std::vector<Directive> directives;

    std::string text() const {
        std::string all;
        for (const auto* part : {&header, &code, &footer})
            for (const auto& line : *part) all += line + "\n";
        return all;
    }
};

const std::string stray_set = "@$#`?";

std::string message(char c) { return std::string("stray '") + c + "' in program"; }

// Lines of code `  int vK = vK-1 <strays>+ 1;`, a directive per stray: on its
// own line, @+N from a header above the code, @-N or @N from a footer below.
Generated generate(std::mt19937& random) {
    Generated g;
    const int lines = std::uniform_int_distribution<int>(3, 12)(random);
    // First where each directive goes; the header's size decides the lines.
    struct Planned {
        int code_line;  // index into code
        char c;
        int part;
    };
    std::vector<Planned> planned;
    std::vector<std::string> strays_of(lines);
    for (int k = 0; k < lines; ++k) {
        int count = std::uniform_int_distribution<int>(0, 3)(random);
        for (int s = 0; s < count; ++s) {
            char c = stray_set[std::uniform_int_distribution<size_t>(0, stray_set.size() - 1)(random)];
            strays_of[k] += c;
            planned.push_back({k, c, std::uniform_int_distribution<int>(0, 2)(random)});
        }
    }
    size_t header_size = 1;  // "int main() {"
    for (const auto& p : planned) header_size += p.part == 0;
    g.header.push_back("int main() {");
    g.code.resize(lines);
    for (int k = 0; k < lines; ++k)
        g.code[k] = "  int v" + std::to_string(k + 1) + " = " + (k ? "v" + std::to_string(k) : std::string("0")) +
                    " " + strays_of[k] + "+ 1;";
    const uint32_t first_code_line = static_cast<uint32_t>(header_size) + 1;
    const uint32_t footer_start = first_code_line + lines;  // "  return 0;" then "}" then the footer's directives
    size_t footer_size = 2;
    g.footer = {"  return 0;", "}"};
    for (const auto& p : planned) {
        uint32_t line = first_code_line + p.code_line;
        size_t index = g.directives.size();
        std::string text = "{{" + message(p.c) + "}}";
        if (p.part == 0) {
            uint32_t at = static_cast<uint32_t>(g.header.size()) + 1;
            std::string directive = "// expected-error@+" + std::to_string(line - at) + " " + text;
            g.directives.push_back({0, g.header.size(), directive});
            g.header.push_back(directive);
        } else if (p.part == 1) {
            std::string directive = " // expected-error " + text;
            g.directives.push_back({1, static_cast<size_t>(p.code_line), directive});
            g.code[p.code_line] += directive;
        } else {
            uint32_t at = footer_start + static_cast<uint32_t>(footer_size);
            std::string directive = index % 2 ? "// expected-error@-" + std::to_string(at - line) + " " + text
                                              : "// expected-error@" + std::to_string(line) + " " + text;
            g.directives.push_back({2, g.footer.size(), directive});
            g.footer.push_back(directive);
            ++footer_size;
        }
        g.strays.push_back({line, p.c, index});
    }
    if (g.directives.empty()) g.footer.push_back("// expected-no-diagnostics");
    return g;
}

std::string& line_of(Generated& g, const Generated::Directive& d) {
    return d.part == 0 ? g.header[d.at] : d.part == 1 ? g.code[d.at] : g.footer[d.at];
}

// Removes directive `index` from its line (the line stays, so no other moves).
void drop(Generated& g, size_t index) {
    std::string& line = line_of(g, g.directives[index]);
    size_t at = line.find(g.directives[index].text);
    line.erase(at, g.directives[index].text.size());
}

TEST(Verify, GeneratedProgramsMeetTheirExpectationsAndEachSpoiltOneIsReported) {
    std::mt19937 random(20221);
    std::vector<std::string> files, reports;
    for (int round = 0; round < 60; ++round) {
        Generated g = generate(random);
        std::string path = temp_file(g.text());
        Outcome met = run_frontend({"--verify", path});
        ASSERT_EQ(met.status, 0) << g.text() << met.err;
        EXPECT_EQ(met.err, "");
        EXPECT_EQ(met.out, "");
        files.push_back(path);
        reports.push_back("");
        if (g.strays.empty()) continue;

        // One stray's directive dropped: that message is left over.
        size_t which = std::uniform_int_distribution<size_t>(0, g.strays.size() - 1)(random);
        const Generated::Stray stray = g.strays[which];
        Generated dropped = g;
        drop(dropped, stray.directive);
        std::string spoilt = temp_file(dropped.text());
        // The others, if any, still count as directives.
        std::string expected = g.strays.size() == 1 ? "error: no expected directives found in " + spoilt +
                                                          ": consider use of 'expected-no-diagnostics'\n"
                                                    : "";
        expected += "error: 'error' diagnostics seen but not expected:\n  File " + spoilt + " Line " +
                    std::to_string(stray.line) + ": " + message(stray.c) + "\n";
        Outcome left = run_frontend({"--verify", spoilt});
        EXPECT_EQ(left.status, 1);
        EXPECT_EQ(left.err, expected) << dropped.text();
        files.push_back(spoilt);
        reports.push_back(expected);

        // Its text changed to a character not on that line: expected and
        // not seen, and the message left over.
        Generated changed = g;
        std::string& line = line_of(changed, changed.directives[stray.directive]);
        const std::string old_text = message(stray.c);
        std::string new_text = message('!');  // never a stray here: it is a token
        line.replace(line.find(old_text), old_text.size(), new_text);
        spoilt = temp_file(changed.text());
        const auto& d = g.directives[stray.directive];
        uint32_t directive_line = static_cast<uint32_t>(
            d.part == 0 ? d.at + 1 : d.part == 1 ? stray.line : g.header.size() + g.code.size() + d.at + 1);
        expected = "error: 'error' diagnostics expected but not seen:\n  File " + spoilt + " Line " +
                   std::to_string(stray.line);
        if (directive_line != stray.line)
            expected += " (directive at " + spoilt + ":" + std::to_string(directive_line) + ")";
        expected += ": " + new_text + "\n";
        expected += "error: 'error' diagnostics seen but not expected:\n  File " + spoilt + " Line " +
                    std::to_string(stray.line) + ": " + old_text + "\n";
        Outcome wrong = run_frontend({"--verify", spoilt});
        EXPECT_EQ(wrong.status, 1);
        EXPECT_EQ(wrong.err, expected) << changed.text();
        files.push_back(spoilt);
        reports.push_back(expected);
    }
    ASSERT_GT(files.size(), 150u);  // most rounds had strays to spoil
    // All of them at once, checked on several threads: the reports in the
    // order of the files.
    std::vector<std::string> args = {"--verify"};
    args.insert(args.end(), files.begin(), files.end());
    std::string all;
    for (const auto& report : reports) all += report;
    Outcome together = run_frontend(args);
    EXPECT_EQ(together.status, 1);
    EXPECT_EQ(together.err, all);
}

// Reading the directives and matching them are linear: a program of 200,000
// comments and 50,000 expected messages is checked well within the minute
// after which a silent run counts as hung.
TEST(Verify, ManyCommentsAndExpectationsAreNoSlowerThanTheirNumber) {
    std::string text = "int main() {\n  int a = 0;\n";
    for (int i = 0; i < 200000; ++i) text += "  a = a + 1; // a comment that holds no directive\n";
    for (int i = 0; i < 50000; ++i) text += "  a = a @+ 1; // expected-error {{stray '@' in program}}\n";
    text += "  return a;\n}\n";
    RunOptions guarded;
    guarded.read_out = [](std::string_view) { return true; };
    Outcome outcome = run_frontend({"--verify", temp_file(text)}, guarded);
    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.status, 0) << outcome.err.substr(0, 500);
}

TEST(Verify, OptionsItExcludesAFileThatCannotBeReadAndStandardInput) {
    std::string file = temp_file("int main() { return 0; }\n// expected-no-diagnostics\n");
    for (const auto& args : std::vector<std::vector<std::string>>{{"--verify", "--emit=json", file},
                                                                   {"--verify", "--diagnostics=human", file}}) {
        Outcome outcome = run_frontend(args);
        EXPECT_EQ(outcome.status, 2) << args[1];
        EXPECT_NE(outcome.err.find("excludes"), std::string::npos) << outcome.err;
    }
    Outcome missing = run_frontend({"--verify", file, "/nonexistent/x.sy"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "error: /nonexistent/x.sy: cannot open: No such file or directory\n");

    RunOptions from_stdin;
    from_stdin.stdin_path = temp_file("int main() { return @0; } // expected-error {{stray '@'}}\n");
    Outcome read = run_frontend({"--verify", "-"}, from_stdin);
    EXPECT_EQ(read.status, 0) << read.err;
    from_stdin.stdin_path = temp_file("int main() { return @0; }\n// expected-no-diagnostics\n");
    read = run_frontend({"--verify", "-"}, from_stdin);
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err, "error: 'error' diagnostics seen but not expected:\n  File <stdin> Line 1: stray '@' in program\n");
}

}  // namespace
