/*
 * Answers questions about C library names by comparing strings: a short table maps printf and puts
 * to putf, putchar to putch and getchar to getch, and a name outside it yields an empty view.
 */
#include "c_library.h"

namespace sysy {

namespace {

const std::string_view instead[][2] = {
    {"printf", "putf"}, {"puts", "putf"}, {"putchar", "putch"}, {"getchar", "getch"},
};

}  // namespace

std::string_view runtime_instead(std::string_view name) {
    for (const auto& pair : instead)
        if (pair[0] == name) return pair[1];
    return {};
}

std::string_view truth_value(std::string_view name) { return name == "true" ? "1" : name == "false" ? "0" : ""; }

bool c_formatted_input(std::string_view name) { return name == "scanf"; }

bool takes_format(std::string_view name) { return name == "printf" || name == "puts" || name == "scanf"; }

}  // namespace sysy
