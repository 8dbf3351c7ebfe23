/*
 * Answers what is fixed for a kind of message (name, severity, wording, established line, stream)
 * from one table and fills arguments into a wording. The table and the DiagnosticKind enum both
 * expand diagnostics.def, so a kind's number is its row and the lookups index with it directly,
 * without a bounds check.
 */
#include "diagnostic.h"

namespace sysy {

namespace {

struct KindInfo {
    const char* name;
    Severity severity;
    const char* text;
    const char* established;
    EstablishedStream stream;
};

constexpr KindInfo kinds[] = {
#define DIAGNOSTIC(Name, Sev, Text, Established, Stream) {#Name, Severity::Sev, Text, Established, EstablishedStream::Stream},
#include "diagnostics.def"
};

}  // namespace

Diagnostic::Diagnostic(DiagnosticKind kind)
    : kind(kind), severity(default_severity(kind)), established(established_text(kind)) {}

const char* severity_name(Severity severity) {
    switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::note: return "note";
    }
    return "";
}

const char* kind_name(DiagnosticKind kind) { return kinds[static_cast<size_t>(kind)].name; }

Severity default_severity(DiagnosticKind kind) { return kinds[static_cast<size_t>(kind)].severity; }

const char* established_text(DiagnosticKind kind) { return kinds[static_cast<size_t>(kind)].established; }

EstablishedStream established_stream(DiagnosticKind kind) { return kinds[static_cast<size_t>(kind)].stream; }

// A '%' is a placeholder only when the next character minus '0' is below the number of arguments.
// With one argument "%0" is replaced, while "%1" is copied as it stands. Inserted text is not
// scanned again, so a '%' inside an argument stays literal.
std::string format_message(DiagnosticKind kind, std::initializer_list<std::string_view> arguments) {
    std::string_view text = kinds[static_cast<size_t>(kind)].text;
    std::string message;
    message.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        size_t n = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '0') : 10;
        if (text[i] == '%' && n < arguments.size()) {
            message += arguments.begin()[n];
            ++i;
        } else {
            message += text[i];
        }
    }
    return message;
}

}  // namespace sysy
