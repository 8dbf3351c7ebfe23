// Positions as the protocol counts them, against the byte offsets: each
// table row a text, an offset and where it lies in the three encodings.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "positions.h"

using sysy::server::Encoding;
using sysy::server::LineIndex;
using sysy::server::Position;
using sysy::server::PositionCursor;

namespace {

struct Case {
    const char* text;
    uint32_t offset;
    Position utf8, utf16, utf32;
};

// "é" is 2 bytes and 1 unit, "中" 3 bytes and 1 unit, "😀" 4 bytes and 2
// UTF-16 units; "\r\n", "\n" and a lone "\r" end lines.
const Case cases[] = {
    {"abc", 0, {0, 0}, {0, 0}, {0, 0}},
    {"abc", 3, {0, 3}, {0, 3}, {0, 3}},
    {"a\nb", 2, {1, 0}, {1, 0}, {1, 0}},
    {"a\r\nb", 3, {1, 0}, {1, 0}, {1, 0}},
    {"a\r\nb", 2, {0, 1}, {0, 1}, {0, 1}},  // between CR and LF: the line's end
    {"a\rb", 2, {1, 0}, {1, 0}, {1, 0}},
    {"\xC3\xA9x", 2, {0, 2}, {0, 1}, {0, 1}},
    {"\xE4\xB8\xADx", 3, {0, 3}, {0, 1}, {0, 1}},
    {"\xF0\x9F\x98\x80x", 4, {0, 4}, {0, 2}, {0, 1}},
    {"\xF0\x9F\x98\x80x", 5, {0, 5}, {0, 3}, {0, 2}},
    {"\xF0\x9F\x98\x80x", 2, {0, 2}, {0, 0}, {0, 0}},  // inside a character: its start
    {"\xFF\xFEz", 2, {0, 2}, {0, 2}, {0, 2}},          // bytes of no character count one each
    {"\xED\xA0\x80z", 3, {0, 3}, {0, 3}, {0, 3}},      // an encoded surrogate is three such bytes
    {"ab", 9, {0, 2}, {0, 2}, {0, 2}},                 // past the end: the end
    {"x\n\xC3\xA9\xF0\x9F\x98\x80\n", 8, {1, 6}, {1, 3}, {1, 2}},
};

}  // namespace

TEST(Positions, OffsetsToPositionsAndBack) {
    for (const Case& c : cases) {
        std::string text = c.text;
        LineIndex lines(text);
        const std::pair<Encoding, Position> expected[] = {
            {Encoding::utf8, c.utf8}, {Encoding::utf16, c.utf16}, {Encoding::utf32, c.utf32}};
        for (auto [encoding, want] : expected) {
            SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text) << " offset " << c.offset
                                            << " " << sysy::server::encoding_name(encoding));
            Position got = lines.position(c.offset, encoding);
            EXPECT_EQ(got.line, want.line);
            EXPECT_EQ(got.character, want.character);
            // And back: to the offset, or where the offset's character starts.
            uint32_t back = lines.offset(want, encoding);
            Position again = lines.position(back, encoding);
            EXPECT_EQ(again.line, want.line);
            EXPECT_EQ(again.character, want.character);
        }
    }
}

TEST(Positions, ClampsWhatLiesPastTheEnd) {
    std::string text = "ab\ncd\xF0\x9F\x98\x80";
    LineIndex lines(text);
    EXPECT_EQ(lines.offset({0, 99}, Encoding::utf16), 2u);      // past the line: its end, before "\n"
    EXPECT_EQ(lines.offset({7, 0}, Encoding::utf16), text.size());  // past the last line: the end
    EXPECT_EQ(lines.offset({1, 3}, Encoding::utf16), 5u);       // the middle of a surrogate pair: its start
    EXPECT_EQ(lines.offset({1, 4}, Encoding::utf16), text.size());
    EXPECT_EQ(lines.offset({1, 3}, Encoding::utf8), 6u);        // UTF-8 counts bytes as they are
}

TEST(Positions, TheCursorAgreesWithTheIndex) {
    // Every offset of a text with every kind of line end and character, in
    // order, through one cursor.
    std::string text = "a\xC3\xA9\r\n\xF0\x9F\x98\x80\r\rb\xE4\xB8\xAD\n\xFF\n";
    LineIndex lines(text);
    for (Encoding encoding : {Encoding::utf8, Encoding::utf16, Encoding::utf32}) {
        PositionCursor cursor(lines, encoding);
        for (uint32_t offset = 0; offset <= text.size(); ++offset) {
            Position a = cursor.at(offset), b = lines.position(offset, encoding);
            EXPECT_EQ(a.line, b.line) << offset;
            EXPECT_EQ(a.character, b.character) << offset;
        }
    }
}

TEST(Positions, LongLinesOfEveryCharacterAgainstACount) {
    // Seeded texts of long lines with characters of one to four bytes, bytes
    // of no character and every line end; each offset's position against a
    // count made here character by character, and back.
    const char* const pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF", "\n", "\r\n", "\r", " "};
    const int weights[] = {300, 100, 100, 100, 20, 1, 1, 1, 100};  // lines of some 500 bytes
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
        std::string text;
        while (text.size() < 20000) text += pieces[pick(random)];
        LineIndex lines(text);
        // The count: line, and units in each encoding, before each offset.
        uint32_t line = 0, u8 = 0, u16 = 0, u32 = 0;
        std::vector<std::array<uint32_t, 4>> expected(text.size() + 1);
        std::vector<bool> boundary(text.size() + 1, false);
        for (size_t at = 0; at <= text.size();) {
            expected[at] = {line, u8, u16, u32};
            boundary[at] = true;
            if (at == text.size()) break;
            unsigned char c = static_cast<unsigned char>(text[at]);
            size_t bytes = c < 0x80 ? 1 : c == 0xC3 ? 2 : c == 0xE4 ? 3 : c == 0xF0 ? 4 : 1;
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                expected[at + 1] = {line, u8, u16, u32};  // between the two: the line's end
                at += 2;
                ++line, u8 = u16 = u32 = 0;
                continue;
            }
            if (c == '\n' || c == '\r') {
                ++at;
                ++line, u8 = u16 = u32 = 0;
                continue;
            }
            for (size_t i = 1; i < bytes; ++i) expected[at + i] = {line, u8 + uint32_t(i), u16, u32};
            u8 += bytes, u16 += bytes == 4 ? 2 : 1, u32 += 1;
            at += bytes;
        }
        for (uint32_t offset = 0; offset <= text.size(); ++offset) {
            auto want = expected[offset];
            Position p8 = lines.position(offset, Encoding::utf8), p16 = lines.position(offset, Encoding::utf16),
                     p32 = lines.position(offset, Encoding::utf32);
            ASSERT_EQ(p8.line, want[0]) << seed << " " << offset;
            ASSERT_EQ(p8.character, want[1]) << seed << " " << offset;
            ASSERT_EQ(p16.character, want[2]) << seed << " " << offset;
            ASSERT_EQ(p32.character, want[3]) << seed << " " << offset;
            if (boundary[offset]) {
                ASSERT_EQ(lines.offset(p16, Encoding::utf16), offset) << seed << " " << offset;
                ASSERT_EQ(lines.offset(p32, Encoding::utf32), offset) << seed << " " << offset;
                ASSERT_EQ(lines.offset(p8, Encoding::utf8), offset) << seed << " " << offset;
            }
        }
    }
}
