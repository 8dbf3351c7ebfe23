// A string literal's value: the bytes between its quotes with the escapes
// decoded as C decodes them.
#ifndef SYSY_STRING_LITERAL_H
#define SYSY_STRING_LITERAL_H

#include <string>
#include <string_view>

namespace sysy {

// `literal` as written, quotes included ("\"a\\n\""), to its bytes ("a\n").
// \n \t \r \a \b \f \v \\ \' \" \? , octal \ooo (at most three digits) and
// hexadecimal \xhh...; any other escaped character stands for itself.
std::string decode_string_literal(std::string_view literal);

}  // namespace sysy

#endif
