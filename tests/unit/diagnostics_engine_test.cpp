// The diagnostics engine: one list of values in order, consumers as the
// messages come, the error limit, repeats only for the established lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostic_format.h"
#include "diagnostics_engine.h"
#include "driver.h"
#include "frontend.h"
#include "test_support.h"

namespace {

using sysy::Diagnostic;
using sysy::DiagnosticKind;
using sysy::Severity;

// Every message it is handed, by kind name, in order.
class Recorder : public sysy::DiagnosticConsumer {
public:
    // By default the recorder stands for a consumer that hears nothing of errors past the limit;
    // passing true makes it receive those and the repeats too, as the established lines do.
    explicit Recorder(bool everything = false) : everything_(everything) {}
    std::vector<std::string> seen;
    // Keeps the kind name alone, so a test can compare how many messages came and in which order.
    void handle(const Diagnostic& d, const std::string&, const sysy::SourceFile*) override {
        seen.push_back(sysy::kind_name(d.kind));
    }
    bool wants_everything() const override { return everything_; }

private:
    bool everything_;
};

// The constructor sets severity and established line from the kind, while the message is composed
// separately, here "stray '@' in program".
Diagnostic stray() {
    Diagnostic d(DiagnosticKind::stray_character);
    d.message = sysy::format_message(d.kind, {"@"});
    return d;
}

TEST(DiagnosticKinds, SeverityWordingAndNameComeFromTheList) {
    struct Case {
        DiagnosticKind kind;
        Severity severity;
        const char* name;
    };
    // The rows cover error, warning and note; the free function and the constructor have to agree
    // on the severity of each kind.
    for (const Case& c : {Case{DiagnosticKind::syntax_error, Severity::error, "syntax_error"},
                          Case{DiagnosticKind::line_ends, Severity::warning, "line_ends"},
                          Case{DiagnosticKind::hint, Severity::note, "hint"},
                          Case{DiagnosticKind::too_many_errors, Severity::note, "too_many_errors"}}) {
        EXPECT_EQ(sysy::default_severity(c.kind), c.severity) << c.name;
        EXPECT_EQ(Diagnostic(c.kind).severity, c.severity) << c.name;
        EXPECT_STREQ(sysy::kind_name(c.kind), c.name);
    }
    EXPECT_EQ(sysy::format_message(DiagnosticKind::stray_character, {"$"}), "stray '$' in program");
    EXPECT_EQ(sysy::format_message(DiagnosticKind::unreadable_file, {"cannot open", "No such file or directory"}),
              "cannot open: No such file or directory");
    EXPECT_EQ(Diagnostic(DiagnosticKind::stray_character).established, "Lex Error!");
    EXPECT_STREQ(sysy::severity_name(Severity::warning), "warning");
}

// One warning and ten errors meet a limit of three: the list ends with 1 + 3 + 1 = 5 entries, and
// 10 - 3 = 7 errors are left out of it though still counted.
TEST(DiagnosticsEngine, KeepsUpToTheLimitAndSaysHowManyMore) {
    sysy::DiagnosticsEngine engine(3);
    Recorder human, established(true);
    engine.add_consumer(&human);
    engine.add_consumer(&established);
    Diagnostic warning(DiagnosticKind::line_ends);
    engine.report(warning);  // warnings do not count
    for (int i = 0; i < 10; ++i) engine.report(stray());
    // The note states how many errors were left out, which is known only after the last report, so
    // finish() has to come before the checks.
    engine.finish();
    ASSERT_EQ(engine.size(), 5u);  // the warning, three errors, the note
    EXPECT_EQ(engine.error_count(), 10u);
    EXPECT_EQ(engine.omitted_errors(), 7u);
    EXPECT_EQ(engine.back().kind, DiagnosticKind::too_many_errors);
    EXPECT_EQ(engine.back().message, "too many errors: 7 more not shown (the error limit is 3)");
    // The note speaks of the whole run and not of a place in the source, so it carries no
    // position.
    EXPECT_FALSE(engine.back().located);
    EXPECT_EQ(human.seen.size(), 5u);
    // 1 warning + 10 errors + 1 note; the limit does not thin out what a consumer that wants
    // everything receives.
    EXPECT_EQ(established.seen.size(), 12u);  // every error, then the note
}

// A reporter that stopped before the end says the count is a floor; the
// next file's count is whole again.
TEST(DiagnosticsEngine, ACountInPartSaysOver) {
    sysy::DiagnosticsEngine engine(2);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 5; ++i) engine.report(stray());
        if (pass == 0) engine.set_count_partial();
        engine.finish();
        EXPECT_EQ(engine.back().message, pass == 0 ? "too many errors: over 3 more not shown (the error limit is 2)"
                                                   : "too many errors: 3 more not shown (the error limit is 2)");
        engine.clear();
    }
}

// Zero means no limit, and finish() then adds no note, which would make the size 101.
TEST(DiagnosticsEngine, ALimitOfZeroKeepsEveryError) {
    sysy::DiagnosticsEngine engine(0);
    for (int i = 0; i < 100; ++i) engine.report(stray());
    engine.finish();
    EXPECT_EQ(engine.size(), 100u);
    EXPECT_EQ(engine.omitted_errors(), 0u);
}

TEST(DiagnosticsEngine, RepeatsReachOnlyTheEstablishedLines) {
    sysy::DiagnosticsEngine engine;
    Recorder human, established(true);
    engine.add_consumer(&human);
    engine.add_consumer(&established);
    // A repeat bypasses the list and goes only to the consumer whose wants_everything() is true.
    engine.report_repeat(Diagnostic(DiagnosticKind::line_ends));
    EXPECT_TRUE(engine.empty());
    EXPECT_TRUE(human.seen.empty());
    EXPECT_EQ(established.seen, std::vector<std::string>{"line_ends"});
}

// A parse through the front door: each consumer sees the messages as they
// come, the list holds them once; carriage returns are one warning.
TEST(DiagnosticsEngine, AParseHandsEachMessageOnAsItComes) {
    std::ostringstream out, err, human;
    sysy::EstablishedConsumer established(out, err);
    sysy::HumanConsumer person(human);
    sysy::ParseOptions options;
    // The options hold plain pointers, so both consumers have to outlive the parse.
    options.consumers = {&established, &person};
    // Three carriage returns and one '@' give the established consumer four lines, but the list
    // two entries: the second and third carriage return are repeats of the first.
    sysy::ParseResult result = sysy::parse_text("int a;\r\nint b;\r\n@\nint c;\r\n", "f.sy", options);
    // The stray character does not stop the parse, so there is a tree even though ok() is false
    // below.
    ASSERT_TRUE(result.tree);
    EXPECT_EQ(out.str(), "Lex Error!\nLex Error!\nLex Error!\nLex Error!\n");  // as the first way prints them
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(result.diagnostics.size(), 2u);
    EXPECT_EQ(result.diagnostics[0].severity, Severity::warning);
    EXPECT_EQ(result.diagnostics[1].kind, DiagnosticKind::stray_character);
    EXPECT_EQ(result.error_count, 1u);
    EXPECT_EQ(result.warning_count, 1u);
    EXPECT_FALSE(result.ok());
    // "int a;" fills six columns, so the first carriage return is at column 7 and its caret
    // follows six spaces; the excerpt leaves out the carriage return itself.
    EXPECT_EQ(human.str(),
              "f.sy:1:7: warning: carriage return: the file has Windows line ends (\\r\\n); SysY takes \\n only\n"
              "int a;\n      ^\nf.sy:3:1: error: stray '@' in program\n@\n^\n");
}

// Only errors make ok() false: two carriage returns yield one warning, and the result still counts
// as good.
TEST(DiagnosticsEngine, CarriageReturnsAloneLeaveTheResultOk) {
    sysy::ParseResult result = sysy::parse_text("int a;\r\nint main() { return a; }\r\n");
    EXPECT_TRUE(result.ok());
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].kind, DiagnosticKind::line_ends);
}

// The hint belongs to its syntax error, and both forms show it after it.
TEST(DiagnosticsEngine, ANoteTravelsInsideItsError) {
    // SysY takes && only at the top of a condition, so the parenthesised one in an assignment is a
    // syntax error; its hint sits in notes, which keeps the list at one entry.
    sysy::ParseResult result = sysy::parse_text("int main() { x = (a && b); }\n", "h.sy");
    ASSERT_EQ(result.diagnostics.size(), 1u);
    const Diagnostic& error = result.diagnostics[0];
    ASSERT_EQ(error.notes.size(), 1u);
    EXPECT_EQ(error.notes[0].kind, DiagnosticKind::hint);
    EXPECT_EQ(error.notes[0].severity, Severity::note);
    std::ostringstream json;
    sysy::write_json_line(json, error, result.source.get(), "h.sy");
    std::string lines = json.str();
    // One line for the error and one for the note inside it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_NE(lines.find("\"severity\":\"note\",\"kind\":\"hint\""), std::string::npos);
}

// The library writes to no stream of the process, whatever the file holds:
// a language server's standard output is its protocol.
TEST(DiagnosticsEngine, TheLibraryWritesNothingOfItsOwn) {
    testing_support::StreamCapture capture;
    // A stray character with a carriage return, a missing semicolon, an open comment and an open
    // string, each parsed through the library function and through a driver.
    for (const char* text : {"int a = @;\r\n", "int main() { return 0 }", "/* open", "\"open"}) {
        sysy::ParseResult result = sysy::parse_text(text, "quiet.sy");
        EXPECT_FALSE(result.diagnostics.empty()) << text;
        driver front_end;
        // The caller owns the returned tree; deleting a null pointer does nothing, so a failed
        // parse needs no check.
        delete front_end.parse_text(text, "quiet.sy");
        EXPECT_FALSE(front_end.diagnostics.empty()) << text;
    }
    delete driver().parse("/nonexistent/quiet.sy");
    // Flushed first, so that text still buffered in std::cout would be caught as well.
    std::cout.flush();
    EXPECT_EQ(capture.out(), "");
    EXPECT_EQ(capture.err(), "");
}

}  // namespace
