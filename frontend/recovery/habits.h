// Habits from C that SysY does not share ('i++', 's += 2', 'for', 'char',
// '#include', ...), found around a syntax error from the tokens and the text,
// so that the error says what SysY has instead. The tokens are left as they
// are: 'a++b', 'x=-1' and '- -x' are SysY and never reach here.
#ifndef SYSY_HABITS_H
#define SYSY_HABITS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recovery.h"

namespace recovery {

struct Habit {
    std::string message;
    SourceRange range;  // where the error points
    // The repair: tokens [remove_from, remove_to) of the context go, or, with
    // `replace_with` set, the one at remove_from becomes that token.
    size_t remove_from = 0, remove_to = 0;
    int replace_with = -1;
    // Errors before this offset are this habit's echoes, and the scanner's
    // messages inside `explains` are said by it.
    uint32_t quiet_until = 0;
    SourceRange explains{0, 0};
    // A directive's '#': the scanner said it (directive_message), recovery
    // only repairs.
    bool said_by_scanner = false;
    // The edit to offer with the message, where one mends it.
    std::vector<sysy::FixIt> fixits;
    // Text whose tokens the repair takes out and which no item of the tree
    // holds (an inner function's head): its names are left out as well.
    SourceRange left_out{0, 0};
};

// What a stray '#' that begins a line says: `rest` is the line after it
// ("include <stdio.h>"). Empty when no directive name follows.
std::string directive_message(std::string_view rest);

// What a stray character says where it is C's: an operator SysY lacks
// ('&', '|', '^', '~'), or the opening quote of a character literal. `at` is
// its offset in `text`. `literal` is set to the literal's range, whose other
// stray characters the message stands for, and `code` to its value.
struct StrayMeaning {
    std::string message;
    SourceRange literal{0, 0};
    int code = -1;
    // It stands between two operands, where recovery reads it as an
    // operator that SysY has, so that it costs one message and no repair.
    bool joins = false;
};
std::optional<StrayMeaning> stray_meaning(std::string_view text, uint32_t at);

// `context` holds some tokens before the one found wrong, that token at
// `wrong`, and some after it.
std::optional<Habit> find_habit(const std::vector<Placed>& context, size_t wrong, const sysy::SourceFile& source,
                                const Tables::Kinds& kinds);

}  // namespace recovery

#endif
