// What the grammar hands to recovery: the generated parser's tables, copied
// out of it at its first error (parser.y), and the symbols recovery knows by
// name. The one thing the parser and recovery share.
#ifndef SYSY_GRAMMAR_TABLES_H
#define SYSY_GRAMMAR_TABLES_H

#include <string>
#include <vector>

namespace recovery {

struct Tables {
    std::vector<int> pact, defact, pgoto, defgoto, table, check, r1, r2, stos;
    int pact_ninf = 0, table_ninf = 0, last = 0, ntokens = 0;
    int accept_rule = 1;  // "Begin: CompUnit END": its action accepts
    // The statement's symbol: its one rule of two symbols is "Exp ';'".
    int statement = -1;
    // Symbol numbers of the tokens recovery knows by name.
    struct Kinds {
        int error, end, identifier, intconst, floatconst, string, semicolon, comma, lb, rb, blb, brb, mlb, mrb,
            add, sub, mul, div, mod, assign, and_, or_, not_, lt, gt, le, ge, equ, ne, int_, float_, void_, const_, if_, while_, return_;
    } kind{};
    // A token's name in the grammar ("SEMICOLON"), by symbol number.
    std::vector<std::string> names;

    // The tokens that have an action in `state`, in symbol order.
    std::vector<int> expected(int state) const;
};

}  // namespace recovery

#endif
