// The words an editor colours: each row a text and its words as
// "kind:text", whitespace between them left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexical.h"

using namespace sysy::server;

namespace {

std::vector<std::string> spelled(const std::string& text) {
    static const char* const names[] = {"kw", "id", "num", "str", "com", "op", "punct", "other"};
    std::vector<std::string> out;
    for (const Word& w : words_of(text))
        out.push_back(std::string(names[static_cast<int>(w.kind)]) + ":" + text.substr(w.begin, w.end - w.begin));
    return out;
}

struct Case {
    std::string text;
    std::vector<std::string> words;
};

}  // namespace

TEST(Lexical, WordsAndTheirKinds) {
    const Case cases[] = {
        {"int main() {}", {"kw:int", "id:main", "punct:(", "punct:)", "punct:{", "punct:}"}},
        {"const float x1_ = 1.5e-3;", {"kw:const", "kw:float", "id:x1_", "op:=", "num:1.5e-3", "punct:;"}},
        {"0x1.8p+1 07 .5 08", {"num:0x1.8p+1", "num:07", "num:.5", "num:08"}},
        {"a<=b>=c==d!=e&&f||!g", {"id:a", "op:<=", "id:b", "op:>=", "id:c", "op:==", "id:d", "op:!=", "id:e",
                                  "op:&&", "id:f", "op:||", "op:!", "id:g"}},
        {"a & b | c", {"id:a", "other:&", "id:b", "other:|", "id:c"}},
        {"x // to the end\ny", {"id:x", "com:// to the end", "id:y"}},
        {"x /* one\ntwo */ y", {"id:x", "com:/* one\ntwo */", "id:y"}},
        {"x /* open", {"id:x", "com:/* open"}},
        {"\"a\\\"b\" c", {"str:\"a\\\"b\"", "id:c"}},
        // An unclosed quote is a stray character; what follows scans as usual,
        // and no later quote starts a string that would reach back.
        {"\"abc d", {"other:\"", "id:abc", "id:d"}},
        {"\"x \"y", {"str:\"x \"", "id:y"}},
        {"@ \xC3\xA9 #", {"other:@", "other:\xC3\xA9", "other:#"}},
        {"whilex while", {"id:whilex", "kw:while"}},
    };
    for (const Case& c : cases) EXPECT_EQ(spelled(c.text), c.words) << testing::PrintToString(c.text);
}

TEST(Lexical, ManyUnclosedQuotesStayLinear) {
    // "\"\"\"...: no quote closes a string, each escaped by the backslash
    // before it. Were each quote to try a string of its own, each would scan
    // to the end of the text; the words are one per character all the same.
    std::string text = "\"";
    for (int i = 0; i < 100000; ++i) text += "\\\"";
    auto words = words_of(text);
    ASSERT_EQ(words.size(), 200001u);
    for (const Word& w : words) ASSERT_EQ(w.kind, WordKind::other);
}
