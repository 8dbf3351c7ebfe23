// Lone escaped surrogates: each becomes "\ufffd", in place; everything
// else stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "json.h"

using sysy::server::replace_lone_surrogates;

TEST(Json, ReplacesLoneSurrogates) {
    const struct {
        const char* body;
        const char* wanted;  // null: nothing to replace
    } cases[] = {
        {R"({"text":"\ud800"})", R"({"text":"\ufffd"})"},
        {R"({"text":"\uDBFF!"})", R"({"text":"\ufffd!"})"},
        {R"({"text":"\udc00"})", R"({"text":"\ufffd"})"},        // a low half first
        {R"({"text":"\ud800\u0041"})", R"({"text":"\ufffd\u0041"})"},
        {R"({"text":"\ud800\ud800\udc00"})", R"({"text":"\ufffd\ud800\udc00"})"},
        {R"({"text":"\udc00\ud800"})", R"({"text":"\ufffd\ufffd"})"},
        {R"({"a":"\ud800","b":"\udfff"})", R"({"a":"\ufffd","b":"\ufffd"})"},
        {R"({"text":"\ud800)", R"({"text":"\ufffd)"},             // cut short: the parse says so
        {R"({"text":"\ud83d\ude00"})", nullptr},                 // a pair
        {R"({"text":"\\ud800"})", nullptr},                      // an escaped backslash and "ud800"
        {R"({"text":"\\\ud800"})", R"({"text":"\\\ufffd"})"},
        {R"({"text":"\u00e9\n\"\ud7ff\ue000"})", nullptr},
        {R"({"text":"\ud8"})", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string repaired;
        bool changed = replace_lone_surrogates(c.body, repaired);
        EXPECT_EQ(changed, c.wanted != nullptr) << c.body;
        if (changed && c.wanted) {
            EXPECT_EQ(repaired, c.wanted) << c.body;
        }
    }
}
