#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "diagnostic.h"

namespace messages {

namespace {

struct Spelling {
    const char* name;
    const char* text;
};

// The grammar's token names and how they are written.
constexpr Spelling spellings[] = {
    {"VOID", "void"},      {"INT", "int"},      {"FLOAT", "float"},   {"CONST", "const"},
    {"IF", "if"},          {"ELSE", "else"},    {"WHILE", "while"},   {"BREAK", "break"},
    {"CONTINUE", "continue"}, {"RETURN", "return"}, {"LE", "<="},     {"LT", "<"},
    {"GE", ">="},          {"GT", ">"},         {"EQU", "=="},        {"NE", "!="},
    {"ASSIGN", "="},       {"ADD", "+"},        {"SUB", "-"},         {"MUL", "*"},
    {"DIV", "/"},          {"MOD", "%"},        {"SEMICOLON", ";"},   {"COMMA", ","},
    {"LB", "("},           {"RB", ")"},         {"BLB", "{"},         {"BRB", "}"},
    {"MLB", "["},          {"MRB", "]"},        {"AND", "&&"},        {"OR", "||"},
    {"NOT", "!"},
};

const char* spelled(std::string_view name) {
    for (const auto& s : spellings)
        if (name == s.name) return s.text;
    return nullptr;
}

// The tokens that can begin an expression, and a statement.
const std::set<std::string> expression_start = {"ADD", "SUB", "NOT", "LB", "IDENTIFIER", "INTCONST",
                                                "FLOATCONST", "STRING"};
const std::set<std::string> statement_start = {"ADD",        "SUB",      "NOT",    "LB",        "IDENTIFIER",
                                               "INTCONST",   "FLOATCONST", "STRING", "SEMICOLON", "BLB",
                                               "IF",         "WHILE",    "BREAK",  "CONTINUE",  "RETURN"};
const std::set<std::string> declaration_start = {"CONST", "INT", "FLOAT"};

bool covers(const std::vector<std::string>& tokens, const std::set<std::string>& set) {
    return std::all_of(set.begin(), set.end(),
                       [&](const std::string& t) { return std::find(tokens.begin(), tokens.end(), t) != tokens.end(); });
}

void remove(std::vector<std::string>& tokens, const std::set<std::string>& set) {
    tokens.erase(std::remove_if(tokens.begin(), tokens.end(), [&](const std::string& t) { return set.count(t) > 0; }),
                 tokens.end());
}

}  // namespace

std::string describe_token(std::string_view name, std::string_view text) {
    if (const char* s = spelled(name)) return "'" + std::string(s) + "'";
    std::string shown = text.empty() ? "" : " '" + std::string(text) + "'";
    if (name == "IDENTIFIER") return "identifier" + shown;
    if (name == "INTCONST") return "integer" + shown;
    if (name == "FLOATCONST") return "floating constant" + shown;
    if (name == "STRING") return "string literal";
    if (name == "END") return "end of file";
    return std::string(name);
}

std::string syntax_error(std::string_view unexpected, std::string_view text,
                         const std::vector<std::string>& expected) {
    std::string message = "unexpected " + describe_token(unexpected, text);
    std::vector<std::string> rest = expected;
    std::vector<std::string> said;
    if (covers(rest, statement_start)) {
        remove(rest, statement_start);
        said.push_back("a statement");
        if (covers(rest, declaration_start)) {
            // A variable may be declared "void" as far as the grammar goes.
            remove(rest, {"CONST", "INT", "FLOAT", "VOID"});
            said.push_back("a declaration");
        }
    } else if (covers(rest, expression_start)) {
        remove(rest, expression_start);
        said.push_back("an expression");
    }
    for (const auto& token : rest) said.push_back(describe_token(token));
    for (size_t i = 0; i < said.size(); ++i) {
        message += i == 0 ? ", expected " : i + 1 == said.size() ? " or " : ", ";
        message += said[i];
    }
    return message;
}

bool operator_hint(std::string_view unexpected) {
    static const std::set<std::string_view> operators = {"AND", "OR", "LT", "GT", "LE", "GE", "EQU", "NE"};
    return operators.count(unexpected) > 0;
}

std::string stray_character(unsigned char c) {
    char text[8];
    if (c >= 0x20 && c < 0x7f) std::snprintf(text, sizeof text, "%c", c);
    else std::snprintf(text, sizeof text, "\\%03o", c);
    return sysy::format_message(sysy::DiagnosticKind::stray_character, {text});
}

}  // namespace messages
