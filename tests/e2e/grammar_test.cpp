// The grammar as Bison sees it: the rules in their order, the size of the
// automaton and its single (dangling else) conflict.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "test_support.h"

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bison's report of the grammar, written next to a throw-away parser.
std::string bison_report() {
    std::string base = testing_support::temp_file("", ".cc");
    std::string command = std::string(SYSY_BISON) + " --report=state -o " + base + " " + SYSY_GRAMMAR + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string report_path = base.substr(0, base.size() - 3) + ".output";
    std::string report = read(report_path);
    std::remove(report_path.c_str());
    for (const char* generated : {".hh", ".cc"}) std::remove((base.substr(0, base.size() - 3) + generated).c_str());
    std::remove((base.substr(0, base.rfind('/') + 1) + "location.hh").c_str());
    return report;
}

// "N Lhs: rhs" for every rule but the generator's own rule 0.
std::string rules_of(const std::string& report) {
    std::istringstream in(report.substr(report.find("Grammar"), report.find("Terminals") - report.find("Grammar")));
    std::ostringstream rules;
    std::string lhs;
    std::smatch match;
    static const std::regex first(R"(^\s+(\d+) (\S+): (.*)$)"), more(R"(^\s+(\d+)\s+\| (.*)$)");
    for (std::string line; std::getline(in, line);) {
        std::string number, rhs;
        if (std::regex_match(line, match, first)) {
            number = match[1], lhs = match[2], rhs = match[3];
        } else if (std::regex_match(line, match, more)) {
            number = match[1], rhs = match[2];
        } else {
            continue;
        }
        if (number == "0") continue;
        if (rhs == "\xce\xb5") rhs = "%empty";  // Bison writes an empty right-hand side as epsilon
        rules << number << " " << lhs << ": " << rhs << "\n";
    }
    return rules.str();
}

}  // namespace

TEST(GrammarFile, HasExactlyTheRulesInTheirOrder) {
    EXPECT_EQ(rules_of(bison_report()), read(SYSY_EXPECTED_RULES));
}

TEST(GrammarFile, Has171StatesAndOneShiftReduceConflict) {
    std::string report = bison_report();
    EXPECT_NE(report.find("\nState 170\n"), std::string::npos);
    EXPECT_EQ(report.find("\nState 171\n"), std::string::npos);
    std::regex conflicts(R"(State \d+ conflicts: (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(report, match, conflicts));
    EXPECT_EQ(match[1], "1 shift/reduce");
    std::string rest = match.suffix();
    EXPECT_FALSE(std::regex_search(rest, match, conflicts));
}
