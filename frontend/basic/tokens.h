// The tokens of tokens.def as values: name, spelling, class and what each
// can begin.
#ifndef SYSY_TOKENS_H
#define SYSY_TOKENS_H

#include <optional>
#include <string_view>

namespace sysy {

enum class TokenKind {
#define TOKEN(Name, Spelling, Described, Class, Begins) Name,
#include "tokens.def"
};

enum class TokenClass { keyword, literal, symbol, end };
enum class TokenBegins { nothing, expression, statement, declaration };

constexpr int token_count = 0
#define TOKEN(Name, Spelling, Described, Class, Begins) +1
#include "tokens.def"
    ;

struct TokenInfo {
    const char* name;
    const char* spelling;
    const char* described;
    TokenClass token_class;
    TokenBegins begins;
};

inline constexpr TokenInfo token_info[] = {
#define TOKEN(Name, Spelling, Described, Class, Begins) \
    {#Name, Spelling, Described, TokenClass::Class, TokenBegins::Begins},
#include "tokens.def"
};

// "VOID", "SEMICOLON", ...: the name in the grammar.
constexpr const char* token_name(TokenKind kind) { return token_info[static_cast<int>(kind)].name; }
// "void", ";", ...; "" for a token of many spellings.
constexpr const char* token_spelling(TokenKind kind) { return token_info[static_cast<int>(kind)].spelling; }
// "identifier", "end of file", ...: how a message calls a token without a
// spelling; "" for the others.
constexpr const char* token_described(TokenKind kind) { return token_info[static_cast<int>(kind)].described; }
constexpr TokenClass token_class(TokenKind kind) { return token_info[static_cast<int>(kind)].token_class; }
// What the token can begin; a token that begins an expression also begins
// a statement.
constexpr TokenBegins token_begins(TokenKind kind) { return token_info[static_cast<int>(kind)].begins; }
// The token of a grammar name.
std::optional<TokenKind> token_named(std::string_view name);

}  // namespace sysy

#endif
