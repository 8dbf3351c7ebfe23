// What the front end has to say about a program, as values: a stage prints
// them its own way (or through diagnostic_format.h); the program prints them
// in one of three formats. The kinds, their severities and their wording
// are the list in diagnostics.def.
#ifndef SYSY_DIAGNOSTIC_H
#define SYSY_DIAGNOSTIC_H

#include <string>
#include <string_view>
#include <vector>

#include "source_range.h"

namespace sysy {

enum class Severity { error, warning, note };

enum class DiagnosticKind {
#define DIAGNOSTIC(Name, Severity, Text, Established, Stream) Name,
#include "diagnostics.def"
};

// A change that would mend the program: replace `range` with `replacement`
// (an insertion where the range is empty). `verified`: the text with it
// applied was parsed again and has no error there (an editor offers such a
// fix as the preferred one).
struct FixIt {
    SourceRange range;
    std::string replacement;
    bool verified = false;
};

struct Diagnostic {
    Diagnostic() = default;
    // A message of `kind` with the kind's own severity and established line.
    explicit Diagnostic(DiagnosticKind kind);
    Diagnostic(DiagnosticKind kind, Severity severity) : kind(kind), severity(severity) {}

    DiagnosticKind kind = DiagnosticKind::syntax_error;
    Severity severity = Severity::error;
    // For a person: "unexpected '}', expected ';'", "stray '@' in program".
    std::string message;
    // Where, in the file as written: the offending token or character.
    SourceRange range;
    // False for a message about the file as a whole (it could not be read,
    // too many errors): it has no line and column.
    bool located = true;
    // The notes that belong to it, in order (a hint after a syntax error);
    // each is a Diagnostic of severity note.
    std::vector<Diagnostic> notes;
    // Changes that would mend it, where there are some.
    std::vector<FixIt> fixits;
    // A syntax error's tokens by their names in the grammar: "IDENTIFIER",
    // "SEMICOLON", "END" (the end of the file); `expected` holds every token
    // that could have stood there.
    std::string unexpected;
    std::vector<std::string> expected;
    // The line the program prints for it by default ("1.1-23: syntax error,
    // unexpected BRB, expecting SEMICOLON", "Lex Error!"); empty where that
    // format has none.
    std::string established;
};

// "error", "warning", "note".
const char* severity_name(Severity severity);
// The kind's name in diagnostics.def, as the JSON forms give it:
// "syntax_error", "stray_character", ...
const char* kind_name(DiagnosticKind kind);
// The severity diagnostics.def gives the kind.
Severity default_severity(DiagnosticKind kind);
// The line the program prints for the kind without options, where it is
// the same for every message of the kind ("Lex Error!"; empty where it is
// made where the message is reported), and the stream it goes to.
enum class EstablishedStream { out, err, none };
const char* established_text(DiagnosticKind kind);
EstablishedStream established_stream(DiagnosticKind kind);
// The kind's wording with %0, %1, ... replaced by `arguments`.
std::string format_message(DiagnosticKind kind, std::initializer_list<std::string_view> arguments = {});

// Calls `f` for every message of `list` in the order a person reads them:
// each diagnostic, then its notes.
template <class F> void for_each_message(const std::vector<Diagnostic>& list, F&& f) {
    for (const Diagnostic& d : list) {
        f(d);
        for (const Diagnostic& note : d.notes) f(note);
    }
}

}  // namespace sysy

#endif
