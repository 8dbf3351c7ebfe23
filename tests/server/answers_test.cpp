// Answers built straight from an analysis, where a message of the front end
// is easier made than found: quick fixes from fix-its.
#include <gtest/gtest.h>

#include "document_analysis.h"
#include "answers.h"

using namespace sysy::server;

namespace {

JsonDocument answer(const std::function<void(JsonWriter&)>& write) {
    JsonBuffer buffer;
    JsonWriter out(buffer);
    write(out);
    JsonDocument d;
    d.Parse(buffer.GetString());
    EXPECT_FALSE(d.HasParseError()) << buffer.GetString();
    return d;
}

}  // namespace

TEST(Answers, FixItsAreQuickFixes) {
    // "é" is one UTF-16 unit and two bytes: the edit's positions are the client's.
    auto made = analyse("file:///a.sy", "a.sy", 1, "int main() { /*\xC3\xA9*/ return 0 }\n");
    auto& analysis = const_cast<Analysis&>(*made);
    ASSERT_FALSE(analysis.messages.empty());
    sysy::Diagnostic& error = analysis.messages.front();
    uint32_t at = static_cast<uint32_t>(analysis.text().find(" }"));
    error.range = {at + 1, at + 2};
    error.fixits.clear();  // the parse's own is the same; this one is placed by hand
    error.fixits.push_back({{at, at}, ";"});
    sysy::Diagnostic unfixable(sysy::DiagnosticKind::stray_character);
    unfixable.range = {0, 1};
    analysis.messages.push_back(unfixable);

    ClientOptions client;
    auto actions = answer([&](JsonWriter& out) { write_code_actions(analysis, {0, 0}, {0, 40}, client, out); });
    ASSERT_TRUE(actions.IsArray());
    ASSERT_EQ(actions.Size(), 1u);
    const auto& action = actions[0];
    EXPECT_STREQ(action["title"].GetString(), "insert ';'");
    EXPECT_STREQ(action["kind"].GetString(), "quickfix");
    EXPECT_EQ(action["diagnostics"].Size(), 1u);
    const auto& edits = action["edit"]["changes"]["file:///a.sy"];
    ASSERT_EQ(edits.Size(), 1u);
    EXPECT_EQ(edits[0]["range"]["start"]["character"].GetUint(), at - 1);  // UTF-16: "é" counts one
    EXPECT_STREQ(edits[0]["newText"].GetString(), ";");

    // Only the messages that touch the range asked about.
    auto none = answer([&](JsonWriter& out) { write_code_actions(analysis, {0, 0}, {0, 3}, client, out); });
    EXPECT_EQ(none.Size(), 0u);
    client.encoding = Encoding::utf8;
    auto bytes = answer([&](JsonWriter& out) { write_code_actions(analysis, {0, 0}, {0, 40}, client, out); });
    EXPECT_EQ(bytes[0]["edit"]["changes"]["file:///a.sy"][0]["range"]["start"]["character"].GetUint(), at);
}

// A quick fix is the preferred one only where the parse checked its fix-it
// (the text with it applied parses on past it); one made by hand, unchecked,
// is offered but not preferred.
TEST(Answers, OnlyCheckedFixItsArePreferred) {
    auto made = analyse("file:///a.sy", "a.sy", 1, "int main() {\n  int a = 1\n  return a;\n}\n");
    auto& analysis = const_cast<Analysis&>(*made);
    ASSERT_FALSE(analysis.messages.empty());
    ASSERT_EQ(analysis.messages.front().fixits.size(), 1u);
    ClientOptions client;
    for (bool checked : {true, false}) {
        analysis.messages.front().fixits.front().verified = checked;
        auto actions = answer([&](JsonWriter& out) { write_code_actions(analysis, {0, 0}, {3, 1}, client, out); });
        ASSERT_EQ(actions.Size(), 1u);
        EXPECT_STREQ(actions[0]["title"].GetString(), "insert ';'");
        EXPECT_EQ(actions[0]["isPreferred"].GetBool(), checked);
    }
}
