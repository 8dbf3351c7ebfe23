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

// "VOID", "SEMICOLON", ...: the name in the grammar.
const char* token_name(TokenKind kind);
// "void", ";", ...; "" for a token of many spellings.
const char* token_spelling(TokenKind kind);
// "identifier", "end of file", ...: how a message calls a token without a
// spelling; "" for the others.
const char* token_described(TokenKind kind);
TokenClass token_class(TokenKind kind);
// What the token can begin; a token that begins an expression also begins
// a statement.
TokenBegins token_begins(TokenKind kind);
// The token of a grammar name.
std::optional<TokenKind> token_named(std::string_view name);

}  // namespace sysy

#endif
