// The grammar as Bison sees it: the rules in their order, the size of the
// automaton and its single (dangling else) conflict.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>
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

// "N Lhs: rhs" for every rule but the generator's own rule 0. Bison lists a
// rule as "  N Lhs: rhs", or as "  N    | rhs" when it has the same Lhs.
std::string rules_of(const std::string& report) {
    std::istringstream in(report.substr(report.find("Grammar"), report.find("Terminals") - report.find("Grammar")));
    std::ostringstream rules;
    std::string lhs;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int number = -1;
        if (!(fields >> number)) continue;
        std::string rest;
        std::getline(fields >> std::ws, rest);
        if (rest.rfind("| ", 0) == 0) {
            rest.erase(0, 2);
        } else {
            lhs = rest.substr(0, rest.find(':'));
            rest.erase(0, lhs.size() + 2);
        }
        if (number == 0) continue;
        if (rest == "\xce\xb5") rest = "%empty";  // Bison writes an empty right-hand side as epsilon
        rules << number << " " << lhs << ": " << rest << "\n";
    }
    return rules.str();
}

// The conflict counts Bison reports, one entry per state that has any.
std::vector<std::string> conflicts_of(const std::string& report) {
    std::vector<std::string> conflicts;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(" conflicts: ");
        if (line.rfind("State ", 0) == 0 && at != std::string::npos) conflicts.push_back(line.substr(at + 12));
    }
    return conflicts;
}

}  // namespace

TEST(GrammarFile, HasExactlyTheRulesInTheirOrder) {
    EXPECT_EQ(rules_of(bison_report()), read(SYSY_EXPECTED_RULES));
}

TEST(GrammarFile, Has171StatesAndOneShiftReduceConflict) {
    std::string report = bison_report();
    EXPECT_NE(report.find("\nState 170\n"), std::string::npos);
    EXPECT_EQ(report.find("\nState 171\n"), std::string::npos);
    EXPECT_EQ(conflicts_of(report), std::vector<std::string>{"1 shift/reduce"});
}
