// The line under a human message: cut around the caret, bytes escaped, the
// caret and a fix-it where they belong.
#include <gtest/gtest.h>

#include <string>

#include "excerpt.h"

TEST(Excerpt, ShortLinesAreShownWhole) {
    struct Case {
        std::string line;
        size_t column, length;
        std::string insert, shown, caret, fixit;
    } cases[] = {
        {"int a = 1", 9, 0, ";", "int a = 1", "         ^", "         ;"},
        {"\tx = 1 +;", 8, 1, "", "\tx = 1 +;", "\t       ^", ""},
        {"a == b", 2, 2, "", "a == b", "  ^~", ""},
        {"int a;\x1b[2J", 6, 1, "", "int a;<U+001B>[2J", "      ^~~~~~~~", ""},
        {"s = \"\xff\";", 5, 1, "", "s = \"<FF>\";", "     ^~~~", ""},
        {"x = \xc3\xa9 @", 7, 1, "", "x = \xc3\xa9 @", "      ^", ""},
        {"\xef\xbb\xbfint", 0, 3, "", "<U+FEFF>int", "^~~~~~~~", ""},
        // Wide characters (CJK, full-width forms) take two columns on a
        // terminal: the caret after them counts two for each.
        {"/* \xe4\xbd\xa0\xe5\xa5\xbd */ x @", 15, 1, "", "/* \xe4\xbd\xa0\xe5\xa5\xbd */ x @", "             ^", ""},
        {"s = \"\xef\xbc\xa1\"; y", 10, 0, ";", "s = \"\xef\xbc\xa1\"; y", "         ^", "         ;"},
        {"\xe4\xb8\xad = 1", 0, 3, "", "\xe4\xb8\xad = 1", "^~", ""},
    };
    for (const Case& c : cases) {
        Excerpt e = make_excerpt(c.line, c.column, c.length, c.insert);
        EXPECT_EQ(e.line, c.shown) << c.line;
        EXPECT_EQ(e.caret, c.caret) << c.line;
        EXPECT_EQ(e.fixit, c.fixit) << c.line;
    }
}

TEST(Excerpt, LongLinesAreCutAroundTheCaret) {
    std::string line;
    for (int i = 0; i < 1000; ++i) line += "abcdefghij";
    for (size_t column : {size_t(0), size_t(5000), line.size() - 1}) {
        Excerpt e = make_excerpt(line, column, 1);
        EXPECT_LE(e.line.size(), 90u) << column;
        EXPECT_EQ(e.line.compare(0, 3, "...") == 0, column != 0) << e.line;
        size_t caret = e.caret.find('^');
        ASSERT_NE(caret, std::string::npos);
        // The byte under the caret is the one pointed at.
        EXPECT_EQ(e.line[caret], line[column]) << column;
    }
}
