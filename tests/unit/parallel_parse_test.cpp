// A file parsed in pieces on several threads gives what one parse of the
// whole gives: the same tree and ranges, messages, counts and echoed bytes;
// and the pre-scan cuts only where a top-level item begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostic_format.h"
#include "jobs.h"
#include "parallel_parse.h"
#include "test_support.h"

using parallel_parse::find_pieces;
using parallel_parse::Piece;

namespace {

// The texts of the pieces a cut into `count` gives.
std::vector<std::string> cut(const std::string& text, size_t count) {
    std::vector<std::string> parts;
    for (const Piece& p : find_pieces(text, count)) parts.push_back(text.substr(p.begin, p.end - p.begin));
    return parts;
}

TEST(FindPieces, CutsOnlyBeforeATopLevelItemThatBeginsALine) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;  // asked for as many pieces as bytes: every cut there is
    };
    const std::vector<Case> cases = {
        {"int a;\nint b;\n", {"int a;\n", "int b;\n"}},
        {"int a;\nfloat b;\nvoid f() {}\nconst int c = 1;\n",
         {"int a;\n", "float b;\n", "void f() {}\n", "const int c = 1;\n"}},
        // Within a line, inside braces, parentheses or brackets: no cut.
        {"int a; int b;\n", {}},
        {"void f() {\nint a;\n}\nint b;\n", {"void f() {\nint a;\n}\n", "int b;\n"}},
        {"int a[2] = {1,\n2};\nint b;\n", {"int a[2] = {1,\n2};\n", "int b;\n"}},
        {"int a = f(1;\nint b);\n", {}},
        // After anything but ';' or '}', or before anything but an item.
        {"int a\n;\nint b;\n", {"int a\n;\n", "int b;\n"}},
        {"int a;\nintx;\n", {}},
        {"int a;\nmain;\n", {}},
        {"int a;\n\n  \t\n   int b;\n", {"int a;\n", "\n  \t\n   int b;\n"}},
        // Comments and strings hide what lies in them.
        {"int a; /* ;\nint b; */\nint c;\n", {"int a; /* ;\nint b; */\n", "int c;\n"}},
        {"int a; // {\nint b;\n", {"int a; // {\n", "int b;\n"}},
        {"int a;\n/* x */ int b;\n", {"int a;\n", "/* x */ int b;\n"}},
        {"int a;\n// x\nint b;\n", {"int a;\n", "// x\nint b;\n"}},
        {"void f() { g(\"}\"); }\nint b;\n", {"void f() { g(\"}\"); }\n", "int b;\n"}},
        {"void f() { g(\"\\\"}\"); }\nint b;\n", {"void f() { g(\"\\\"}\"); }\n", "int b;\n"}},
        {"void f() { g(\"{\"); }\nint b;\n", {"void f() { g(\"{\"); }\n", "int b;\n"}},
        // Unsure: a string literal that meets a line end.
        {"int a;\nvoid f() { g(\"x\ny\"); }\nint b;\n", {}},
        {"int a;\nvoid f() { g(\"x\\\ny\"); }\nint b;\n", {}},
        // Windows line ends: the carriage return is no token.
        {"int a;\r\nint b;\r\n", {"int a;\r\n", "int b;\r\n"}},
        // A comment or a string open to the end ends the cutting, not the pieces before it.
        {"int a;\nint b;\n/* open\nint c;\n", {"int a;\n", "int b;\n/* open\nint c;\n"}},
        {"int a;\nint b;\n\"open", {"int a;\n", "int b;\n\"open"}},
        // The last line needs no line end.
        {"int a;\nint b;", {"int a;\n", "int b;"}},
        {"", {}},
        {"int a;", {}},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(cut(text, std::max<size_t>(2, text.size())), c.pieces) << text;
    }
}

TEST(FindPieces, PiecesCoverTheTextInOrderAndCountTheirLines) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "int g" + std::to_string(i) + ";\nvoid f" + std::to_string(i) + "() {\n}\n";
    for (size_t count : {2, 3, 7, 16, 100}) {
        std::vector<Piece> pieces = find_pieces(text, count);
        ASSERT_EQ(pieces.size(), count) << count;
        uint32_t at = 0;
        for (const Piece& p : pieces) {
            EXPECT_EQ(p.begin, at);
            EXPECT_LT(p.begin, p.end);
            int line = 1;
            for (uint32_t i = 0; i < p.begin; ++i) line += text[i] == '\n';
            EXPECT_EQ(p.first_line, line);
            // About equal sizes: none more than twice its share.
            EXPECT_LE(p.end - p.begin, 2 * text.size() / count + 32);
            at = p.end;
        }
        EXPECT_EQ(at, text.size());
    }
    EXPECT_TRUE(find_pieces(text, 1).empty());
}

// A seeded program of the shapes that matter to the cutting: items on lines
// of their own and several on a line, comments and string literals holding
// braces, semicolons and keywords, the timing statements (whose rewriting
// carries their line number), tabs, Windows line ends, stray characters,
// and now and then a syntax error.
class ProgramMaker {
public:
    explicit ProgramMaker(unsigned seed) : random_(seed) {}

    std::string program(bool with_error) {
        std::string text;
        int items = pick(2, 40);
        int broken = with_error ? pick(0, items - 1) : -1;
        for (int i = 0; i < items; ++i) {
            text += item(i == broken);
            text += chance(5) ? " " : end_of_line();
            if (chance(8)) text += comment() + end_of_line();
        }
        return text;
    }

private:
    std::mt19937 random_;

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int one_in) { return pick(1, one_in) == 1; }
    std::string name() { return std::string(1, "abcxyz"[pick(0, 5)]) + std::to_string(pick(0, 99)); }
    std::string end_of_line() { return chance(10) ? "\r\n" : "\n"; }

    std::string comment() {
        const char* comments[] = {"// ; } int x;", "/* { ; */", "/* int y;\n} */", "// \"", "/* \"}\" */"};
        return comments[pick(0, 4)];
    }

    std::string statement(int depth) {
        switch (pick(0, depth > 2 ? 4 : 7)) {
        case 0: return name() + " = " + std::to_string(pick(0, 9)) + " + " + name() + ";";
        case 1: return "putf(\"" + std::string(chance(2) ? "} ; {" : "int x;") + "\\n\", 1);";
        case 2: return chance(2) ? "\tstarttime();" : "stoptime();";
        case 3: return "return" + std::string(chance(2) ? " 0;" : ";");
        case 4: return chance(3) ? "@;" : "f" + std::to_string(pick(0, 9)) + "();";
        case 5: return "if (a < 1) {" + end_of_line() + statement(depth + 1) + "\n} else " + statement(depth + 1);
        case 6: return "while (b) { " + statement(depth + 1) + " break; }";
        default: return "{ int " + name() + " = 0; " + comment() + "\n" + statement(depth + 1) + " }";
        }
    }

    std::string item(bool broken) {
        std::string text;
        switch (pick(0, 4)) {
        case 0: text = "int " + name() + " = " + std::to_string(pick(0, 99)) + ";"; break;
        case 1: text = "const float " + name() + "[2] = {1.5, " + std::to_string(pick(0, 9)) + "};"; break;
        case 2: text = "int " + name() + "[3]\t= {\n1, 2};"; break;
        default: {
            text = std::string(chance(2) ? "void " : "int ") + name() + "(int p, float q[]) {" + end_of_line();
            int statements = pick(0, 6);
            for (int s = 0; s < statements; ++s) text += "    " + statement(0) + end_of_line();
            text += "}";
        }
        }
        if (broken) {
            size_t at = text.find(';');
            if (at == std::string::npos) at = text.find('{');
            text.erase(at, 1);
        }
        return text;
    }
};

// Everything a parse reports: the outline, every node's class and range,
// the messages, the characters scanned and the established bytes.
std::string account_of(const std::string& text, bool recover = false, size_t error_limit = 3) {
    driver front_end;
    front_end.recover = recover;
    std::ostringstream out, err, human;
    sysy::EstablishedConsumer established(out, err);
    sysy::HumanConsumer person(human);
    front_end.diagnostics.add_consumer(&established);
    front_end.diagnostics.add_consumer(&person);
    // A small limit, so that the whole file's count of errors decides.
    front_end.diagnostics.set_error_limit(error_limit);
    std::unique_ptr<CompUnit> tree(front_end.parse_text(text, "t.sy"));
    std::ostringstream account;
    account << "out:" << out.str() << "\nerr:" << err.str() << "\nhuman:" << human.str()
            << "\nscanned:" << front_end.characters_scanned() << " errors:" << front_end.diagnostics.error_count()
            << " warnings:" << front_end.diagnostics.warning_count() << "\n";
    for (const sysy::Diagnostic& d : front_end.diagnostics)
        account << int(d.kind) << " " << int(d.severity) << " " << d.range.begin << "-" << d.range.end << " "
                << d.message << " | " << d.established << " | " << d.unexpected << " | " << d.notes.size() << "\n";
    if (tree) {
        account << testing_support::outline(*tree);
        for (const auto& found : testing_support::nodes_of(*tree))
            account << found.kind << " " << found.node->range.begin << "-" << found.node->range.end << "\n";
    }
    return account.str();
}

class JobsScope {
public:
    explicit JobsScope(sysy::Jobs jobs) : saved_(sysy::jobs()) { sysy::set_jobs(jobs); }
    ~JobsScope() { sysy::set_jobs(saved_); }

private:
    sysy::Jobs saved_;
};

TEST(ParallelParse, EveryGeneratedProgramGivesWhatOneParseGives) {
    int cut_programs = 0, programs = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        ProgramMaker maker(seed);
        bool with_error = seed % 7 == 0;
        std::string text = maker.program(with_error);
        std::string whole;
        {
            JobsScope one({1, true});
            whole = account_of(text);
        }
        unsigned threads = 2 + seed % 6;
        ++programs;
        if (!with_error && find_pieces(text, threads).size() >= 2) ++cut_programs;
        JobsScope many({threads, true});
        ASSERT_EQ(account_of(text), whole) << "seed " << seed << ", " << threads << " threads:\n" << text;
    }
    // Most programs really went through the pieces.
    EXPECT_GT(cut_programs, programs / 2);
}

// A large file with errors everywhere, as the option mode parses it: it
// recovers after each error and reports every one. The pieces fail, stop
// and leave it to one parse of the whole, which says what it says.
TEST(ParallelParse, AFileWithErrorsEverywhereGivesWhatOneRecoveringParseGives) {
    std::string text;
    for (unsigned seed = 1; seed <= 150; ++seed) text += ProgramMaker(seed).program(seed % 2 == 0) + "\n";
    std::string whole;
    {
        JobsScope one({1, true});
        whole = account_of(text, true, 0);
    }
    for (unsigned threads : {3u, 8u}) {
        JobsScope many({threads, true});
        EXPECT_EQ(account_of(text, true, 0), whole) << threads << " threads";
    }
}

TEST(Jobs, TheEnvironmentSetsTheThreadsAndForcesThePath) {
    struct Case {
        const char* value;
        unsigned threads;
        bool forced;
    };
    const Case cases[] = {
        {nullptr, 6, false}, {"", 6, false},  {"1", 1, true},   {"3", 3, true},     {"1000", 64, true},
        {"0", 6, false},     {"-2", 6, false}, {"two", 6, false}, {"2x", 6, false}, {"+2", 6, false},
    };
    for (const Case& c : cases) {
        sysy::Jobs jobs = sysy::jobs_from(c.value, 6);
        EXPECT_EQ(jobs.threads, c.threads) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(jobs.forced, c.forced) << (c.value ? c.value : "(unset)");
    }
    EXPECT_EQ(sysy::jobs_from(nullptr, 0).threads, 1u);
}

TEST(Jobs, AnAddressSpaceLimitLeavesRoomForWhatOneThreadNeeds) {
    constexpr unsigned long long mib = 1ull << 20;
    struct Case {
        unsigned threads;
        size_t bytes;
        unsigned long long limit;
        unsigned affordable;
    };
    const Case cases[] = {
        {8, 5 << 20, 1024 * mib, 3},         // a 5 MB file under 1 GiB: a few
        {8, 10 << 20, 600 * mib, 1},         // one thread does not fit either: no more threads
        {8, 1 << 20, 64 * 1024 * mib, 8},    // plenty
        {1, 1 << 20, 64 * 1024 * mib, 1},
        {8, 0, 100 * mib, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sysy::affordable_threads(c.threads, c.bytes, c.limit), c.affordable)
            << c.threads << " threads, " << c.bytes << " bytes, " << c.limit / mib << " MiB";
}

}  // namespace
