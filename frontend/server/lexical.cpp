/*
 * Cuts a text into words in one pass from left to right, choosing a branch by the character at
 * hand and looking ahead where that is not enough. Each branch moves forward by at least one byte,
 * so the pass ends on any input. The words come out in text order and do not overlap; white space
 * gives none. The order of the branches matters: comments are tried before operators, since both
 * can begin with a slash, and numbers before names.
 */
#include "lexical.h"

#include <cstring>

namespace sysy::server {

// The size is part of the declaration in the header too, so a new keyword changes both.
const char* const keywords[10] = {"void", "int", "float", "const", "if", "else", "while", "break", "continue", "return"};

bool is_keyword(std::string_view name) {
    for (const char* keyword : keywords)
        if (name == keyword) return true;
    return false;
}

namespace {

// Plain ASCII comparisons: they do not depend on the locale and accept a negative char, which the
// <cctype> functions do not.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

}  // namespace

std::vector<Word> words_of(std::string_view text) {
    std::vector<Word> words;
    // A guess of one word to four bytes; it only saves regrowing.
    words.reserve(text.size() / 4);
    const uint32_t size = static_cast<uint32_t>(text.size());
    uint32_t at = 0;
    // A quote whose string found no closing quote: no quote before here can
    // close one either, so none is tried again (else every quote of a long
    // line would scan to its end).
    uint32_t no_string_before = 0;
    auto add = [&](uint32_t begin, uint32_t end, WordKind kind) { words.push_back({begin, end, kind}); };
    while (at < size) {
        char c = text[at];
        uint32_t begin = at;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
        } else if (c == '/' && at + 1 < size && text[at + 1] == '/') {
            while (at < size && text[at] != '\n' && text[at] != '\r') ++at;
            add(begin, at, WordKind::comment);
        } else if (c == '/' && at + 1 < size && text[at + 1] == '*') {
            size_t close = text.find("*/", at + 2);
            at = close == std::string_view::npos ? size : static_cast<uint32_t>(close + 2);
            add(begin, at, WordKind::comment);
        } else if (c == '"') {
            uint32_t end = at + 1;
            bool closed = false;
            if (at >= no_string_before) {
                while (end < size) {
                    if (text[end] == '\\' && end + 1 < size) {
                        // The escaped character is skipped with its backslash, so the middle quote
                        // of "a\"b" does not close the string. A line break does not end the
                        // search either.
                        end += 2;
                    } else if (text[end++] == '"') {
                        closed = true;
                        break;
                    }
                }
            }
            if (closed) {
                at = end;
                add(begin, at, WordKind::string);
            } else {
                if (at >= no_string_before) no_string_before = end;
                // Only the quote itself becomes a word and the text after it is read afresh: "int
                // x without a closing quote gives other, keyword, identifier.
                at = begin + 1;
                add(begin, at, WordKind::other);
            }
        } else if (is_digit(c) || (c == '.' && at + 1 < size && is_digit(text[at + 1]))) {
            // A number as a preprocessor would take it: what follows that
            // could belong to one is part of it (1.5e-3, 0x1.8p+1, 08).
            ++at;
            while (at < size) {
                char d = text[at];
                // A sign belongs to the number only right after an exponent letter: 1e-3 is one
                // word, 1-3 is three.
                if ((d == '+' || d == '-') && (text[at - 1] == 'e' || text[at - 1] == 'E' || text[at - 1] == 'p' ||
                                               text[at - 1] == 'P')) {
                    ++at;
                } else if (is_name_char(d) || d == '.') {
                    ++at;
                } else {
                    break;
                }
            }
            add(begin, at, WordKind::number);
        } else if (is_name_start(c)) {
            while (at < size && is_name_char(text[at])) ++at;
            // The whole name is taken before the keyword test, so "integer" is an identifier and
            // not "int" with a rest.
            add(begin, at, is_keyword(text.substr(begin, at - begin)) ? WordKind::keyword : WordKind::identifier);
        } else if (std::strchr(";,(){}[]", c)) {
            ++at;
            add(begin, at, WordKind::punctuation);
        } else if (std::strchr("<>=!&|+-*/%", c)) {
            char next = at + 1 < size ? text[at + 1] : '\0';
            // The only two-character operators are <=, >=, ==, !=, && and ||. Anything else is
            // split: "+=" gives two words, + and =.
            bool pair = (next == '=' && std::strchr("<>=!", c)) || (c == '&' && next == '&') || (c == '|' && next == '|');
            if (pair) {
                at += 2;
                add(begin, at, WordKind::op);
            } else if (c == '&' || c == '|') {
                // A single & or | is no operator of the language, hence `other`.
                ++at;
                add(begin, at, WordKind::other);
            } else {
                ++at;
                add(begin, at, WordKind::op);
            }
        } else {
            ++at;
            // The rest of a character of several bytes belongs to it.
            while (at < size && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 &&
                   (static_cast<unsigned char>(c) & 0x80))
                ++at;
            add(begin, at, WordKind::other);
        }
    }
    return words;
}

}  // namespace sysy::server
