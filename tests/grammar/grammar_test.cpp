// The grammar as Bison sees it: the rules in their order, the size of the
// automaton and its single (dangling else) conflict; and its typed
// nonterminals against the node classes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "nodes.def"
#include "test_support.h"

using testing_support::read_file;

namespace {

// Bison's report of the grammar, written next to a throw-away parser.
std::string bison_report() {
    std::string base = testing_support::temp_file("", ".cc");
    std::string command = std::string(SYSY_BISON) + " --report=state -o " + base + " " + SYSY_GRAMMAR + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string report_path = base.substr(0, base.size() - 3) + ".output";
    std::string report = read_file(report_path);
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
    EXPECT_EQ(rules_of(bison_report()), read_file(SYSY_EXPECTED_RULES));
}

TEST(GrammarFile, Has171StatesAndOneShiftReduceConflict) {
    std::string report = bison_report();
    EXPECT_NE(report.find("\nState 170\n"), std::string::npos);
    EXPECT_EQ(report.find("\nState 171\n"), std::string::npos);
    EXPECT_EQ(conflicts_of(report), std::vector<std::string>{"1 shift/reduce"});
}

namespace {

// Each nonterminal that a `%nterm <Type> A B ...` (or `%type`) line of the
// grammar file gives a type, with that type.
std::map<std::string, std::string> typed_nonterminals() {
    std::map<std::string, std::string> types;
    std::istringstream in(read_file(SYSY_GRAMMAR));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string directive, type;
        words >> directive >> type;
        if ((directive != "%nterm" && directive != "%type") || type.size() < 2 || type.front() != '<') continue;
        type = type.substr(1, type.size() - 2);
        for (std::string name; words >> name;) types[name] = type;
    }
    return types;
}

// The left-hand sides of the rules in the order of Bison's report.
std::set<std::string> nonterminals_of(const std::string& rules) {
    std::set<std::string> names;
    std::istringstream in(rules);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string number, lhs;
        fields >> number >> lhs;
        names.insert(lhs.substr(0, lhs.size() - 1));  // without its colon
    }
    return names;
}

const std::vector<std::string> node_classes = {
#define SYSY_CLASS_NAME(Name) #Name,
    SYSY_NODE_CLASSES(SYSY_CLASS_NAME)
#undef SYSY_CLASS_NAME
};

}  // namespace

TEST(GrammarFile, EveryNonterminalHasANodeClassForItsType) {
    auto types = typed_nonterminals();
    ASSERT_FALSE(types.empty());
    std::set<std::string> classes(node_classes.begin(), node_classes.end());
    for (const auto& [name, type] : types) {
        ASSERT_EQ(type.back(), '*') << name << " is typed " << type;
        std::string node_class = type.substr(0, type.size() - 1);
        EXPECT_EQ(classes.count(node_class), 1u) << name << " is typed " << type << ", not a node class";
        // A nonterminal is named after its class, but for the start symbol.
        EXPECT_EQ(node_class, name == "Begin" ? "CompUnit" : name);
    }
    EXPECT_EQ(types["Begin"], "CompUnit*");
    // Every nonterminal of the grammar is typed.
    std::set<std::string> typed;
    for (const auto& entry : types) typed.insert(entry.first);
    EXPECT_EQ(nonterminals_of(rules_of(bison_report())), typed);
}

TEST(GrammarFile, EveryNodeClassIsTheTypeOfANonterminal) {
    std::set<std::string> types;
    for (const auto& entry : typed_nonterminals()) types.insert(entry.second);
    for (const std::string& node_class : node_classes)
        EXPECT_EQ(types.count(node_class + "*"), 1u) << node_class << " is no nonterminal's type";
}
