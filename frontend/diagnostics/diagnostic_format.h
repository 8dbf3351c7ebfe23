// Diagnostics written for a person (as gcc and clang write them), for a
// program (one JSON object per line) and in the established lines, each as
// a function and as a consumer of the diagnostics engine.
#ifndef SYSY_DIAGNOSTIC_FORMAT_H
#define SYSY_DIAGNOSTIC_FORMAT_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "diagnostic.h"
#include "diagnostics_engine.h"
#include "source.h"

namespace sysy {

// "FILE:LINE:COL: error: MESSAGE", the source line as written and a caret
// line: '^' under the first byte of the range, '~' under the rest of it on
// that line; then each note, "FILE:LINE:COL: note: MESSAGE". Without a
// source (a file that could not be read) or a place (d.located false): the
// first line alone, without line and column. `color` marks it up as gcc
// does on a terminal. Each message is one write to `out`.
void write_human(std::ostream& out, const Diagnostic& d, const SourceFile* source, const std::string& file,
                 bool color = false);

// The message alone (not its notes) as one JSON object.
struct JsonForm {
    // Written first, as "file", when given.
    const std::string* file = nullptr;
    // Every '<' as \u003c, for a page's <script> element.
    bool for_html = false;
    // When set, "begin" and "end" are the numbers it gives for the range's
    // offsets (the page counts in UTF-16 units) instead of the positions
    // {"line", "column", "offset"}; then every message has them.
    std::function<uint64_t(uint32_t)> offset;
};
// {"file": ..., "severity": "error", "kind": "syntax_error", "message": ...,
// "begin": {"line", "column", "offset"}, "end": {...}, "unexpected":
// "SEMICOLON", "expected": [...], "fixits": [{"begin", "end",
// "replacement"}]}: "unexpected" and "expected" only for a syntax error,
// "fixits" only where there are some, begin and end only with a source and a
// place.
void append_json(std::string& out, const Diagnostic& d, const SourceFile* source, const JsonForm& form = {});

// The message and then each note as a JSON line of their own, with "file".
void write_json_line(std::ostream& out, const Diagnostic& d, const SourceFile* source, const std::string& file);

// The established lines: each message's `established` line, a flushed line
// of its own, the scanner's on `out` and the rest on `err` (after flushing
// `out`), as the program prints them without options.
class EstablishedConsumer : public DiagnosticConsumer {
public:
    EstablishedConsumer(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    void handle(const Diagnostic& d, const std::string& file, const SourceFile* source) override;
    bool wants_everything() const override { return true; }

private:
    std::ostream& out_;
    std::ostream& err_;
};

// write_human() for each message as it comes.
class HumanConsumer : public DiagnosticConsumer {
public:
    explicit HumanConsumer(std::ostream& out, bool color = false) : out_(out), color_(color) {}
    void handle(const Diagnostic& d, const std::string& file, const SourceFile* source) override;

private:
    std::ostream& out_;
    bool color_;
};

// write_json_line() for each message as it comes.
class JsonLinesConsumer : public DiagnosticConsumer {
public:
    explicit JsonLinesConsumer(std::ostream& out) : out_(out) {}
    void handle(const Diagnostic& d, const std::string& file, const SourceFile* source) override;

private:
    std::ostream& out_;
};

}  // namespace sysy

#endif
