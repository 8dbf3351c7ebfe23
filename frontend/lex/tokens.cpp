/*
 * Expands tokens.def into one constant table, which the accessors index by kind and the lookup by
 * name searches row by row.
 */
#include "tokens.h"

namespace sysy {

namespace {

struct TokenInfo {
    const char* name;
    const char* spelling;
    const char* described;
    TokenClass token_class;
    TokenBegins begins;
};

// Rows keep the order of tokens.def, as TokenKind's enumerators do, so its third entry is both
// value 2 and tokens[2].
constexpr TokenInfo tokens[] = {
#define TOKEN(Name, Spelling, Described, Class, Begins) \
    {#Name, Spelling, Described, TokenClass::Class, TokenBegins::Begins},
#include "tokens.def"
};

const TokenInfo& info(TokenKind kind) { return tokens[static_cast<int>(kind)]; }

}  // namespace

const char* token_name(TokenKind kind) { return info(kind).name; }
const char* token_spelling(TokenKind kind) { return info(kind).spelling; }
const char* token_described(TokenKind kind) { return info(kind).described; }
TokenClass token_class(TokenKind kind) { return info(kind).token_class; }
TokenBegins token_begins(TokenKind kind) { return info(kind).begins; }

// Compares grammar names exactly, case included: "VOID" is found, while the spelling "void" gives
// nullopt.
std::optional<TokenKind> token_named(std::string_view name) {
    for (int i = 0; i < token_count; ++i)
        if (name == tokens[i].name) return static_cast<TokenKind>(i);
    return std::nullopt;
}

}  // namespace sysy
