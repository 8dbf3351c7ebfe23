/*
 * Lists the tokens a parser state acts on, read from its tables.
 */
#include "grammar_tables.h"

#include <algorithm>

namespace recovery {

std::vector<int> Tables::expected(int state) const {
    std::vector<int> tokens;
    int n = pact[state];
    if (n == pact_ninf) return tokens;
    // Keeps x + n from 0 to `last`: n = -3 starts at 3.
    int begin = n < 0 ? -n : 0;
    int end = std::min(last - n + 1, ntokens);
    for (int x = begin; x < end; ++x)
        if (check[x + n] == x && x != kind.error && table[x + n] != table_ninf) tokens.push_back(x);
    return tokens;
}

}  // namespace recovery
