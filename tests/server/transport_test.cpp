// The message reader on framed input: each row bytes and what the reader
// makes of them, message by message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport.h"

using sysy::server::MemorySource;
using sysy::server::MessageReader;

namespace {

// "M:body" for a message, "B" for a bad header, "E" at the end.
std::vector<std::string> read_all(const std::string& bytes, size_t max_body = MessageReader::default_max_body) {
    MemorySource source(bytes);
    MessageReader reader(source, max_body);
    std::vector<std::string> seen;
    std::string body, problem;
    for (int i = 0; i < 100; ++i) {
        auto result = reader.next(body, problem);
        if (result == MessageReader::Result::end) {
            seen.push_back("E");
            break;
        }
        seen.push_back(result == MessageReader::Result::message ? "M:" + body : "B");
    }
    return seen;
}

struct Case {
    std::string bytes;
    std::vector<std::string> expected;
};

}  // namespace

TEST(Transport, ReadsFramedMessages) {
    const Case cases[] = {
        {"", {"E"}},
        {"Content-Length: 2\r\n\r\n{}", {"M:{}", "E"}},
        {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"M:{}", "M:[1]", "E"}},
        // Field names in any case, other fields, spaces, bare "\n" line ends.
        {"content-length:2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}", {"M:{}", "E"}},
        {"Content-Length:   2  \n\n{}", {"M:{}", "E"}},
        {"\r\n\r\nContent-Length: 2\r\n\r\n{}", {"M:{}", "E"}},
        {"Content-Length: 0\r\n\r\n", {"M:", "E"}},
        // Bad headers: the reader goes on with the next one.
        {"Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n{}", {"B", "M:{}", "E"}},
        {"Content-Length: -1\r\n\r\nContent-Length: 2\r\n\r\n{}", {"B", "M:{}", "E"}},
        {"Content-Length: 1x\r\n\r\n", {"B", "E"}},
        {"Content-Length: 99999999999999999999\r\n\r\n", {"B", "E"}},
        {"no colon\r\n\r\nContent-Length: 1\r\n\r\n7", {"B", "M:7", "E"}},
        {"Content-Length: 1\r\nContent-Length: 1\r\n\r\n7", {"B", "E"}},  // the lengths agree: "7" is skipped
        // The input ends inside a header or a body.
        {"Content-Length: 5\r\n\r\n{}", {"E"}},
        {"Content-Length: 5", {"E"}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(Transport, SkipsABodyTooLargeToTake) {
    // The header says more than the reader takes: it reads past the body
    // without keeping it, and the next message is read as usual.
    std::string big(1 << 20, 'x');
    std::string bytes = "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big + "Content-Length: 2\r\n\r\n{}";
    EXPECT_EQ(read_all(bytes, 1000), (std::vector<std::string>{"B", "M:{}", "E"}));
    EXPECT_EQ(read_all(bytes)[0], "M:" + big);
}

TEST(Transport, LongHeaderLinesAndManyMessages) {
    std::string bytes = "X-Long: " + std::string(100000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}";
    EXPECT_EQ(read_all(bytes), (std::vector<std::string>{"M:{}", "E"}));
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "Content-Length: 1\r\n\r\n" + std::to_string(i % 10);
    MemorySource source(many);
    MessageReader reader(source);
    std::string body, problem;
    int count = 0;
    while (reader.next(body, problem) == MessageReader::Result::message) {
        EXPECT_EQ(body, std::to_string(count % 10));
        ++count;
    }
    EXPECT_EQ(count, 5000);
}

TEST(Transport, FindsTheNextHeaderAfterBytesThatAreNone) {
    // "B" here is also the reader's "out of step": it then skips to the
    // next "Content-Length:", wherever it begins.
    const Case cases[] = {
        // A body cut short: its rest runs into the next header.
        {"Content-Length: 5\r\n\r\n{\"a\":1}Content-Length: 2\r\n\r\n{}", {"M:{\"a\":", "B", "M:{}", "E"}},
        // ... over several lines, one of which looks like a field but for its indent.
        {"Content-Length: 2\r\n\r\n{\n  \"a\": 1,\n  b: 2\n}Content-Length: 2\r\n\r\n{}", {"M:{\n", "B", "M:{}", "E"}},
        {"Content-Length: 1\r\n\r\n[1]\r\n\r\ncontent-length: 2\r\n\r\n{}", {"M:[", "B", "M:{}", "E"}},
        // A line that is no field inside a header: its body is skipped too.
        {"Content-Length: 2\r\n{\"x\"\r\n\r\n{}Content-Length: 2\r\n\r\n[]", {"B", "M:[]", "E"}},
        // A length not known: the body is skipped to the next header.
        {"Content-Length: x\r\n\r\n{\"a\":1}Content-Length: 2\r\n\r\n{}", {"B", "M:{}", "E"}},
        {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}Content-Length: 2\r\n\r\n[]", {"B", "M:[]", "E"}},
        // Bytes that are no header, and no header after them.
        {"}]\r\n\r\n", {"B", "E"}},
        {"Content-Length: 3\r\n\r\n{}}}}}}\n", {"M:{}}", "B", "E"}},
        {"Content-Length: 3\r\n\r\n{}}}}}}", {"M:{}}", "E"}},  // the input ends in them
    };
    for (const Case& c : cases) EXPECT_EQ(read_all(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(Transport, FindsTheNextHeaderPastLongGarbage) {
    // Garbage longer than a header line, with no line end, and a header that
    // straddles the reader's chunks: each offset around a chunk's end.
    for (size_t size : {size_t(5000), size_t(65536 - 20), size_t(65536 - 7), size_t(65536), size_t(200000)}) {
        std::string bytes = std::string(size, '"') + "Content-Length: 2\r\n\r\n{}";
        EXPECT_EQ(read_all(bytes), (std::vector<std::string>{"B", "M:{}", "E"})) << size;
    }
    // A long field of another kind stays a field.
    std::string bytes = "X-Long: " + std::string(10000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}";
    EXPECT_EQ(read_all(bytes), (std::vector<std::string>{"M:{}", "E"}));
}
