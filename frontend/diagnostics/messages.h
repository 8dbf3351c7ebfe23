// The wording of messages for a person: tokens by their spelling.
#ifndef SYSY_MESSAGES_H
#define SYSY_MESSAGES_H

#include <string>
#include <string_view>
#include <vector>

namespace messages {

// A token by its grammar name and, where it has one, its text as written:
// "';'", "identifier 'foo'", "integer '12'", "end of file".
std::string describe_token(std::string_view name, std::string_view text = {});

// "unexpected X, expected A, B or C": every expected token, the sets that
// begin a statement or an expression said as such.
std::string syntax_error(std::string_view unexpected, std::string_view text,
                         const std::vector<std::string>& expected);

// Whether a syntax error at this token takes the note of kind hint: a
// logical or comparison operator, where SysY takes none.
bool operator_hint(std::string_view unexpected);

// "stray '@' in program", "stray '\302' in program".
std::string stray_character(unsigned char c);

}  // namespace messages

#endif
