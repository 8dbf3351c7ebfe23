/*
 * Grammar token names become wording for a person here. Three constant sets built from the token
 * list let syntax_error fold many expected tokens into a phrase such as "a statement"; whatever
 * they do not account for goes through describe_token one by one. For a stray character, only the
 * visible form of the byte is made here and format_message supplies the sentence.
 */
#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "diagnostic.h"
#include "tokens.h"

namespace messages {

namespace {

// The tokens that can begin an expression, a statement and a declaration,
// from the token list.
std::set<std::string> tokens_that_begin(std::initializer_list<sysy::TokenBegins> begins) {
    std::set<std::string> set;
    for (int i = 0; i < sysy::token_count; ++i) {
        auto kind = static_cast<sysy::TokenKind>(i);
        for (sysy::TokenBegins b : begins)
            if (sysy::token_begins(kind) == b) set.insert(sysy::token_name(kind));
    }
    return set;
}

// Filled during static initialization, so syntax_error must not be called from another source's
// static initializers.
const std::set<std::string> expression_start = tokens_that_begin({sysy::TokenBegins::expression});
const std::set<std::string> statement_start =
    tokens_that_begin({sysy::TokenBegins::expression, sysy::TokenBegins::statement});
const std::set<std::string> declaration_start = tokens_that_begin({sysy::TokenBegins::declaration});

// A subset test: extra tokens do no harm, one missing token makes it false, and an empty set
// counts as covered.
bool covers(const std::vector<std::string>& tokens, const std::set<std::string>& set) {
    return std::all_of(set.begin(), set.end(),
                       [&](const std::string& t) { return std::find(tokens.begin(), tokens.end(), t) != tokens.end(); });
}

// The tokens left keep their order, which is the order the message lists them in.
void remove(std::vector<std::string>& tokens, const std::set<std::string>& set) {
    tokens.erase(std::remove_if(tokens.begin(), tokens.end(), [&](const std::string& t) { return set.count(t) > 0; }),
                 tokens.end());
}

}  // namespace

std::string describe_token(std::string_view name, std::string_view text) {
    std::optional<sysy::TokenKind> kind = sysy::token_named(name);
    if (!kind) return std::string(name);
    // A fixed spelling wins over `text`; only tokens whose spelling is empty go on to the
    // described form.
    if (*sysy::token_spelling(*kind)) return "'" + std::string(sysy::token_spelling(*kind)) + "'";
    std::string described = sysy::token_described(*kind);
    // A name or a number is shown as written; a string literal, which may be
    // long, is not.
    if (sysy::token_class(*kind) == sysy::TokenClass::literal && *kind != sysy::TokenKind::STRING && !text.empty())
        described += " '" + std::string(text) + "'";
    return described;
}

std::string syntax_error(std::string_view unexpected, std::string_view text,
                         const std::vector<std::string>& expected) {
    std::string message = "unexpected " + describe_token(unexpected, text);
    std::vector<std::string> rest = expected;
    std::vector<std::string> said;
    // The wider set is tried first: it contains expression_start, so the other order would say "an
    // expression" and then list the remaining statement tokens singly. Declaration tokens are
    // folded only along with a statement; otherwise they are listed one by one.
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
    // A single entry takes the first test, so it never gets " or "; with no entries the message
    // ends after the unexpected token.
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
    // The longest form is a backslash, three octal digits and the terminator, five bytes: 0xFF
    // gives \377.
    char text[8];
    if (c >= 0x20 && c < 0x7f) std::snprintf(text, sizeof text, "%c", c);
    else std::snprintf(text, sizeof text, "\\%03o", c);
    return sysy::format_message(sysy::DiagnosticKind::stray_character, {text});
}

}  // namespace messages
