// The words of a text as an editor colours and folds them: keywords, names,
// numbers, strings, comments, operators and punctuation, with their byte
// ranges. It follows the scanner's rules but never fails: whatever the
// scanner refuses is one `other` word, and a comment left open runs to the
// end of the text.
#ifndef SYSY_SERVER_LEXICAL_H
#define SYSY_SERVER_LEXICAL_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace sysy::server {

enum class WordKind : uint8_t { keyword, identifier, number, string, comment, op, punctuation, other };

struct Word {
    uint32_t begin = 0;
    uint32_t end = 0;
    WordKind kind = WordKind::other;
};

std::vector<Word> words_of(std::string_view text);

// The keywords of the language, in the order the scanner lists them.
bool is_keyword(std::string_view name);
extern const char* const keywords[10];

}  // namespace sysy::server

#endif
