// The token list against what cannot be generated from it: the grammar's
// %token lines, in the order of the token numbers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tokens.h"

namespace {

// Collects the names after %token at a line's start and compares them, in order, with the names of
// the kinds 0 to token_count - 1. The second test checks that a kind's name leads back to that
// kind, and that an unknown name gives nullopt.
TEST(Tokens, TheGrammarDeclaresEveryTokenOfTheListInItsOrder) {
    std::istringstream grammar(testing_support::read_file(SYSY_GRAMMAR));
    std::vector<std::string> declared;
    for (std::string line; std::getline(grammar, line);) {
        if (line.rfind("%token", 0) != 0) continue;
        // Six is the length of %token; one line may declare several names.
        std::istringstream words(line.substr(6));
        for (std::string word; words >> word;) {
            if (word.rfind("//", 0) == 0) break;
            if (word[0] == '<') continue;  // the value's type
            declared.push_back(word);
        }
    }
    std::vector<std::string> listed;
    for (int i = 0; i < sysy::token_count; ++i) listed.push_back(sysy::token_name(static_cast<sysy::TokenKind>(i)));
    EXPECT_EQ(declared, listed);
}

TEST(Tokens, EveryTokenHasASpellingOrADescription) {
    for (int i = 0; i < sysy::token_count; ++i) {
        auto kind = static_cast<sysy::TokenKind>(i);
        // NE on two truth values is an exclusive or: both texts empty fails, and so do both
        // filled.
        EXPECT_NE(*sysy::token_spelling(kind) != 0, *sysy::token_described(kind) != 0) << sysy::token_name(kind);
        EXPECT_EQ(sysy::token_named(sysy::token_name(kind)), kind);
    }
    EXPECT_EQ(sysy::token_named("BOGUS"), std::nullopt);
}

}  // namespace
