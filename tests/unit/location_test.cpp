// How locations advance and print in error messages.
#include <gtest/gtest.h>

#include <sstream>

#include "parser.hh"

namespace {

std::string printed(const yy::location& location) {
    std::ostringstream out;
    out << location;
    return out.str();
}

// The end column is one past the last character, and the null file name keeps any name out of the
// printed text.
yy::location range(int begin_line, int begin_column, int end_line, int end_column) {
    yy::location location;
    location.begin = yy::position(nullptr, begin_line, begin_column);
    location.end = yy::position(nullptr, end_line, end_column);
    return location;
}

// The last column printed is the end column less one: 1 to 24 gives "1.1-23". An empty or
// one-character range prints its start alone.
TEST(Location, PrintsAsTheErrorMessagesNeedIt) {
    EXPECT_EQ(printed(range(1, 1, 1, 1)), "1.1");
    EXPECT_EQ(printed(range(1, 1, 1, 2)), "1.1");
    EXPECT_EQ(printed(range(1, 1, 1, 3)), "1.1-2");
    EXPECT_EQ(printed(range(1, 1, 1, 24)), "1.1-23");
    EXPECT_EQ(printed(range(3, 5, 3, 9)), "3.5-8");
    EXPECT_EQ(printed(range(1, 1, 2, 4)), "1.1-2.3");
    EXPECT_EQ(printed(range(1, 1, 1, 0)), "1.1");
}

TEST(Location, FileNamePrecedesThePosition) {
    std::string name = "x.sy";
    // The position keeps a pointer to the name, so the string has to outlive the location.
    yy::location location(yy::position(&name, 2, 3));
    EXPECT_EQ(printed(location), "x.sy:2.3");
}

TEST(Location, ColumnsNeverFallBelowOne) {
    yy::location location;
    location.columns(5);
    EXPECT_EQ(location.end.column, 6);
    EXPECT_EQ(location.begin.column, 1);
    // 6 - 100 would be -94; the column is held at 1 instead.
    location.columns(-100);
    EXPECT_EQ(location.end.column, 1);
}

}  // namespace
