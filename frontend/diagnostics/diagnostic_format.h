// Diagnostics written for a person (as gcc and clang write them) and for
// a program (one JSON object per line).
#ifndef SYSY_DIAGNOSTIC_FORMAT_H
#define SYSY_DIAGNOSTIC_FORMAT_H

#include <ostream>
#include <string>

#include "diagnostic.h"
#include "source.h"

// "FILE:LINE:COL: error: MESSAGE", the source line as written and a caret
// line: '^' under the first byte of the range, '~' under the rest of it on
// that line. `source` may be null (a file that could not be read): then the
// first line alone, without line and column. `color` marks it up as gcc
// does on a terminal.
void write_human(std::ostream& out, const sysy::Diagnostic& diagnostic, const sysy::SourceFile* source,
                 const std::string& file, bool color);

// One line: {"file": ..., "severity": "error", "kind": "syntax_error",
// "message": ..., "begin": {"line", "column", "offset"}, "end": {...},
// "unexpected": "SEMICOLON", "expected": [...]} (the last two only for a
// syntax error; begin and end only with a source).
void write_json_line(std::ostream& out, const sysy::Diagnostic& diagnostic, const sysy::SourceFile* source,
                     const std::string& file);

// "error", "warning" or "note".
const char* severity_name(sysy::Severity severity);

// The name of a kind as the JSON lines give it: "syntax_error", ...
const char* kind_name(sysy::DiagnosticKind kind);

#endif
