// The option modes against hostile input: many messages, file names that are
// not UTF-8, standard input that cannot be read. Limits are generous bounds,
// never timings.
#include <gtest/gtest.h>
#include "rapidjson_stack.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::count_of;
using testing_support::Outcome;
using testing_support::repeat;
using testing_support::run_frontend;
using testing_support::RunOptions;
using testing_support::temp_file;

namespace {

// The human and JSON forms show at most the limit's errors, then one note
// with how many more there were; 0 shows every one. The established lines
// show every message whatever the limit.
TEST(ErrorLimit, ShowsTheLimitThenHowManyMore) {
    std::string file = temp_file("int a; " + repeat("@ ", 30) + "\nint b;\n");
    struct Case {
        std::vector<std::string> limit;  // the option, or none for the default
        size_t shown;
        std::string more;  // the last line's message, or empty
    };
    for (const Case& c : {Case{{}, 20, "too many errors: 10 more not shown (the error limit is 20)"},
                          Case{{"--error-limit=5"}, 5, "too many errors: 25 more not shown (the error limit is 5)"},
                          Case{{"--error-limit=0"}, 30, ""}, Case{{"--error-limit=30"}, 30, ""}}) {
        for (const std::string format : {"human", "json"}) {
            std::vector<std::string> args = {"--check", "--diagnostics=" + format};
            args.insert(args.end(), c.limit.begin(), c.limit.end());
            args.push_back(file);
            Outcome outcome = run_frontend(args);
            SCOPED_TRACE(format + (c.limit.empty() ? "" : " " + c.limit[0]));
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(count_of(outcome.err, format == "human" ? ": error: " : "\"severity\":\"error\""), c.shown);
            bool says_more = outcome.err.find("too many errors") != std::string::npos;
            EXPECT_EQ(says_more, !c.more.empty()) << outcome.err;
            if (!c.more.empty() && format == "human") {
                EXPECT_NE(outcome.err.find(file + ": note: " + c.more + "\n"), std::string::npos) << outcome.err;
            }
            if (!c.more.empty() && format == "json") {
                EXPECT_NE(outcome.err.find("\"kind\":\"too_many_errors\",\"message\":\"" + c.more + "\"}\n"),
                          std::string::npos)
                    << outcome.err;
            }
        }
    }
    Outcome established = run_frontend({"--check", "--diagnostics=bison", "--error-limit=1", file});
    EXPECT_EQ(established.out, repeat("Lex Error!\n", 30));
}

TEST(ErrorLimit, AValueThatIsNoCountIsRefused) {
    std::string file = temp_file("int a;\n");
    for (const char* value : {"--error-limit=x", "--error-limit=-1"}) {
        Outcome outcome = run_frontend({"--check", value, file});
        EXPECT_EQ(outcome.status, 2) << value;
        EXPECT_NE(outcome.err.find("--error-limit"), std::string::npos) << outcome.err;
    }
}

// Every stray byte of a large file was a value kept to the end: 10 MB of
// them needed 2.6 GB. The list keeps what the limit shows; the established
// lines still show every one.
TEST(ErrorLimit, MillionsOfMessagesNeedNoMemoryOfTheirOwn) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    // One to a line: a long line shown again with each message is another matter.
    std::string file = temp_file("int a;\n" + repeat("@\n", 1 << 20) + "int b;\n");
    RunOptions options;
    options.memory_mib = 192;  // the million values took over 250 MB
    options.discard_out = true;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {file}, {"--check", "--diagnostics=json", file}, {"--check", "--diagnostics=human", file}}) {
        Outcome outcome = run_frontend(args, options);
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(outcome.status, args.size() == 1 ? 0 : 1) << outcome.err.substr(0, 300);
        EXPECT_LT(outcome.err.size(), size_t(100) << 10);
    }
}

// One write per message line, not one per byte: under strace, the JSON and
// human forms of many messages make about as many writes as lines.
TEST(Buffering, EachMessageIsOneWrite) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    std::string file = temp_file("int a;\n" + repeat("@\n", 200) + "int b;\n");
    for (const std::string format : {"json", "human"}) {
        std::string trace = temp_file("", ".trace");
        // LeakSanitizer cannot run under ptrace: the sanitizer builds leave it out here.
        std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -f -e trace=write -o " + trace +
                              " " + testing_support::frontend_path() +
                              " --check --error-limit=0 --diagnostics=" + format + " " + file +
                              " >/dev/null 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()) >> 8, 1) << command;
        std::string writes = testing_support::read_file(trace);
        size_t to_stderr = count_of(writes, "write(2,");
        SCOPED_TRACE(format);
        EXPECT_GE(to_stderr, 200u);
        EXPECT_LE(to_stderr, 210u) << writes.substr(0, 2000);
    }
}

// A file name of bytes that are not UTF-8: the JSON lines escape it as
// --emit=json does, so both stay valid UTF-8 JSON and agree on the name.
TEST(JsonLines, AFileNameThatIsNotUtf8IsEscapedAsTheDocumentEscapesIt) {
    std::string file = temp_file("int a = @;\n");
    std::string odd = file.substr(0, file.rfind('/') + 1) + "\xff\xfe-" + file.substr(file.rfind('/') + 1);
    ASSERT_EQ(std::rename(file.c_str(), odd.c_str()), 0);
    Outcome lines = run_frontend({"--check", "--diagnostics=json", odd});
    Outcome document = run_frontend({"--emit=json", odd});
    std::remove(odd.c_str());
    std::istringstream in(lines.err);
    std::string first;
    std::getline(in, first);
    sysy_json::Document line, whole;
    line.Parse<rapidjson::kParseValidateEncodingFlag>(first.c_str());
    whole.Parse<rapidjson::kParseValidateEncodingFlag>(document.out.c_str());
    ASSERT_FALSE(line.HasParseError()) << first;
    ASSERT_FALSE(whole.HasParseError());
    EXPECT_EQ(std::string(line["file"].GetString()), std::string(whole["file"].GetString()));
    EXPECT_NE(first.find("\\u00ff\\u00fe-"), std::string::npos) << first;
}

// One JSON form of a diagnostic: the document's "diagnostics" are the JSON
// lines' objects without "file", note and all.
TEST(JsonLines, TheDocumentHoldsTheSameObjects) {
    std::string file = temp_file("int a;\r\nint main() { $ x = (a && b); }\n");
    Outcome lines = run_frontend({"--check", "--diagnostics=json", file});
    Outcome document = run_frontend({"--emit=json", file});
    std::vector<std::string> from_lines;
    std::istringstream in(lines.err);
    for (std::string line; std::getline(in, line);) {
        std::string prefix = "{\"file\":" + std::string("\"") + file + "\",";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        from_lines.push_back("{" + line.substr(prefix.size()));
    }
    ASSERT_EQ(from_lines.size(), 4u);  // the warning, the stray, the syntax error and its note
    std::string joined;
    for (size_t i = 0; i < from_lines.size(); ++i) joined += (i ? "," : "") + from_lines[i];
    EXPECT_NE(document.out.find("\"diagnostics\":[" + joined + "]"), std::string::npos) << document.out.substr(0, 2000);
}

// Standard input that cannot be read is said as a named file's is; a read
// error is not the end of the input.
TEST(StandardInput, ThatCannotBeReadIsSaid) {
    struct Case {
        const char* name;
        RunOptions options;
        std::string why;
    };
    RunOptions directory;
    directory.stdin_path = "/";
    RunOptions closed;
    closed.close_in = true;
    for (const Case& c : {Case{"directory", directory, "Is a directory"}, Case{"closed", closed, "Bad file descriptor"}}) {
        SCOPED_TRACE(c.name);
        Outcome established = run_frontend({"--check", "--diagnostics=bison", "-"}, c.options);
        EXPECT_EQ(established.err, "cannot read '<stdin>': " + c.why + "\n");
        EXPECT_EQ(established.status, 1);
        Outcome human = run_frontend({"--check", "--diagnostics=human", "-"}, c.options);
        EXPECT_EQ(human.err, "<stdin>: error: cannot read: " + c.why + "\n");
        EXPECT_EQ(human.status, 1);
    }
}

TEST(StandardInput, IsReadOnce) {
    RunOptions options;
    options.stdin_path = temp_file("int a;\n");
    Outcome twice = run_frontend({"--check", "-", "-"}, options);
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.out, "");
    EXPECT_NE(twice.err.find("standard input ('-') can be read only once"), std::string::npos) << twice.err;
}

}  // namespace
