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
};

// What a stray '#' that begins a line says: `rest` is the line after it
// ("include <stdio.h>"). Empty when no directive name follows.
std::string directive_message(std::string_view rest);

// `context` holds some tokens before the one found wrong, that token at
// `wrong`, and some after it.
std::optional<Habit> find_habit(const std::vector<Placed>& context, size_t wrong, const sysy::SourceFile& source,
                                const Tables::Kinds& kinds);

}  // namespace recovery

#endif
