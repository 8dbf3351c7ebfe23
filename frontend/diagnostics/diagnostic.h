// What the front end has to say about a program, as values: a stage prints
// them its own way; the program prints them in one of three formats.
#ifndef SYSY_DIAGNOSTIC_H
#define SYSY_DIAGNOSTIC_H

#include <string>
#include <vector>

#include "syntax_tree.h"

namespace sysy {

enum class Severity { error, note, warning };

enum class DiagnosticKind {
    syntax_error,          // the parse stopped here
    stray_character,       // a character that begins no token
    line_ends,             // a carriage return: the file has Windows line ends
    unterminated_string,   // a '"' without its closing quote
    unterminated_comment,  // a "/*" without its "*/"
    unreadable_file,       // the file could not be opened or read
    hint,                  // a note on the error before it
    opener,                // a note: the '(' , '[' or '{' a missing closer matches
    indentation,           // a note: where the indentation says a '}' is missing
    byte_order_mark,       // a warning: a UTF-8 byte order mark begins the file
};

// An edit that mends the fault: `text` in place of `range` (an empty range
// inserts, empty text removes), as clang's fix-it hints.
struct FixIt {
    SourceRange range;
    std::string text;
};

struct Diagnostic {
    Diagnostic() = default;
    explicit Diagnostic(DiagnosticKind kind, Severity severity = Severity::error)
        : kind(kind), severity(severity) {}

    DiagnosticKind kind = DiagnosticKind::syntax_error;
    Severity severity = Severity::error;
    // For a person: "unexpected '}', expected ';'", "stray '@' in program".
    std::string message;
    // Where, in the file as written: the offending token or character.
    SourceRange range;
    // A syntax error's tokens by their names in the grammar: "IDENTIFIER",
    // "SEMICOLON", "END" (the end of the file); `expected` holds every token
    // that could have stood there.
    std::string unexpected;
    std::vector<std::string> expected;
    // What to change, where a single edit mends it ("insert ';' here").
    std::vector<FixIt> fixits;
    // The line the program prints for it by default ("1.1-23: syntax error,
    // unexpected BRB, expecting SEMICOLON", "Lex Error!"); empty where that
    // format has none.
    std::string established;
};

}  // namespace sysy

#endif
