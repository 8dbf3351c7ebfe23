// --verify: a program says in its own comments which messages it must give,
// as clang's -verify reads them:
//
//   int a = 1 @ 2;  // expected-error {{stray '@' in program}}
//   // expected-note@+1 {{...}}    on the next line (@-1: the line before,
//                                  @7: line 7)
//   // expected-error 2 {{...}}    twice on this line (2+: at least twice,
//                                  0-1: at most once)
//   // expected-error-re {{unexpected {{.*}}, expected ';'}}
//                                  {{...}} inside: a regular expression
//   // expected-no-diagnostics     a file that must give none
//
// A file passes when every expectation is met by a message of its severity,
// on its line, that contains its text, and no message is left over.
#ifndef SYSY_VERIFY_H
#define SYSY_VERIFY_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frontend.h"

namespace sysy::verify {

// One message as it is compared: its severity, the line where it begins and
// its text.
struct Message {
    Severity severity = Severity::error;
    uint32_t line = 0;
    std::string text;
};

// Every message of `result`, notes included, in order.
std::vector<Message> messages_of(const ParseResult& result);

// A regular expression, compiled (verify.cpp).
struct Pattern;

struct Expectation {
    Severity severity = Severity::error;
    uint32_t line = 0;            // where the message is expected
    uint32_t directive_line = 0;  // where the comment says so
    std::string text;             // what the message contains, as written
    // For expected-error-re and its like: what the message must contain a
    // match of (the text's {{...}} pieces are regular expressions).
    std::shared_ptr<const Pattern> pattern;
    uint32_t min = 1, max = 1;    // how many such messages (max: any number above)
};
constexpr uint32_t any_number = UINT32_MAX;

struct Directives {
    std::vector<Expectation> expected;
    bool no_diagnostics = false;  // "expected-no-diagnostics" was found
    bool found = false;  // any directive, also one that cannot be read
    // Directives that cannot be read, as errors on their lines: they count
    // as messages nobody expected.
    std::vector<Message> problems;
};

// The directives in the comments of `source` (its text as written).
Directives read_directives(const SourceFile& source);

// Compares what `seen` holds with what `directives` expect and writes the
// differences to `report`; true when there are none. `file` names the file
// in the report.
bool compare(const std::string& file, const Directives& directives, std::vector<Message> seen,
             std::ostream& report);

// The whole check of one file, from what the front end reported for it:
// 0 when it passes, 1 (with the report) when it does not or when the file
// could not be read.
int verify_file(const std::string& file, const ParseResult& result, std::ostream& report);

}  // namespace sysy::verify

#endif
