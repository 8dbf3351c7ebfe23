// Writes the fuzzer's dictionary (fuzz/sysy.dict): the keywords and the
// longer operators from tokens.def, the timing statements, and the pieces of
// comments, numbers and strings that a byte-level mutation rarely makes.
#include <cstdio>
#include <cstring>

#include "tokens.h"

int main() {
    std::puts("# Keywords, operators and the timing statements, so mutations speak SysY.");
    std::puts("# Written by tests/grammar/fuzz_dictionary.cpp from frontend/basic/tokens.def.");
    auto quoted = [](const char* text) { std::printf("\"%s\"\n", text); };
    for (int i = 0; i < sysy::token_count; ++i) {
        auto kind = static_cast<sysy::TokenKind>(i);
        if (sysy::token_class(kind) == sysy::TokenClass::keyword) quoted(sysy::token_spelling(kind));
    }
    quoted("starttime();");
    quoted("stoptime();");
    for (int i = 0; i < sysy::token_count; ++i) {
        auto kind = static_cast<sysy::TokenKind>(i);
        if (sysy::token_class(kind) == sysy::TokenClass::symbol && std::strlen(sysy::token_spelling(kind)) > 1)
            quoted(sysy::token_spelling(kind));
    }
    for (const char* extra : {"/*", "*/", "//", "0x", "0x80000000", "-2147483648", "1e5", "0x1.8p1", "\\\"s\\\\n\\\""})
        quoted(extra);
    return 0;
}
