// The C library functions students call in SysY, and what SysY's runtime
// library has in their place: 'printf' is 'putf', 'scanf' is 'getint()'
// and its kin.
#ifndef SYSY_C_LIBRARY_H
#define SYSY_C_LIBRARY_H

#include <string_view>

namespace sysy {

// The runtime function that does what the C function `name` does ("putf"
// for "printf"); "" where there is none or it is no C function.
std::string_view runtime_instead(std::string_view name);
// Whether `name` is C's formatted input ('scanf'): no one function does it.
bool c_formatted_input(std::string_view name);
// What C's 'true' and 'false' are in SysY ("1", "0"); "" for any other name.
std::string_view truth_value(std::string_view name);
// Whether the first argument of a call of `name` is a format, as 'putf''s is:
// its string literal is not misplaced there.
bool takes_format(std::string_view name);

}  // namespace sysy

#endif
