/*
 * Looks a grammar name up in token_info, whose index is the TokenKind.
 */
#include "tokens.h"

namespace sysy {

std::optional<TokenKind> token_named(std::string_view name) {
    for (int i = 0; i < token_count; ++i)
        if (name == token_info[i].name) return static_cast<TokenKind>(i);
    return std::nullopt;
}

}  // namespace sysy
