// Published diagnostics: the front end's messages with their notes as
// related information, each on the client's positions.
#include "answers.h"

namespace sysy::server {

namespace {

const char* code_of(DiagnosticKind kind) {
    switch (kind) {
    case DiagnosticKind::syntax_error: return "syntax-error";
    case DiagnosticKind::stray_character: return "stray-character";
    case DiagnosticKind::line_ends: return "line-ends";
    case DiagnosticKind::unterminated_string: return "unterminated-string";
    case DiagnosticKind::unterminated_comment: return "unterminated-comment";
    case DiagnosticKind::unreadable_file: return "unreadable-file";
    case DiagnosticKind::hint: return "hint";
    }
    return "diagnostic";
}

// The protocol's DiagnosticSeverity: 1 error, 2 warning, 3 information, 4 hint.
int severity_of(Severity severity) {
    switch (severity) {
    case Severity::error: return 1;
    case Severity::note: return 3;
    }
    return 1;
}

void write_location(JsonWriter& out, const Analysis& analysis, SourceRange range, Encoding encoding) {
    out.StartObject();
    out.Key("uri");
    write_string(out, analysis.uri);
    out.Key("range");
    write_range(out, analysis.lines->position(range.begin, encoding), analysis.lines->position(range.end, encoding));
    out.EndObject();
}

}  // namespace

void write_diagnostics(const Analysis& analysis, const ClientOptions& client, JsonWriter& out) {
    const auto& all = analysis.parse.diagnostics;
    const Encoding encoding = client.encoding;
    out.StartObject();
    out.Key("uri");
    write_string(out, analysis.uri);
    out.Key("version");
    out.Int64(analysis.version);
    out.Key("diagnostics");
    out.StartArray();
    for (size_t i = 0; i < all.size(); ++i) {
        const Diagnostic& d = all[i];
        // A note belongs to the message before it; one with none stands alone.
        if (d.severity == Severity::note && i > 0) continue;
        size_t notes_end = i + 1;
        while (notes_end < all.size() && all[notes_end].severity == Severity::note) ++notes_end;
        out.StartObject();
        out.Key("range");
        write_range(out, analysis.lines->position(d.range.begin, encoding),
                    analysis.lines->position(d.range.end, encoding));
        out.Key("severity");
        out.Int(severity_of(d.severity));
        out.Key("code");
        out.String(code_of(d.kind));
        out.Key("source");
        out.String("sysy");
        std::string message = d.message;
        if (!client.related_information) {
            // A client that shows no related information reads the notes
            // in the message, as clangd writes them.
            for (size_t n = i + 1; n < notes_end; ++n) {
                auto where = analysis.lines->position(all[n].range.begin, encoding);
                message += "\n\n" + std::to_string(where.line + 1) + ":" + std::to_string(where.character + 1) +
                           ": note: " + all[n].message;
            }
        }
        out.Key("message");
        write_string(out, message);
        if (client.related_information && notes_end > i + 1) {
            out.Key("relatedInformation");
            out.StartArray();
            for (size_t n = i + 1; n < notes_end; ++n) {
                out.StartObject();
                out.Key("location");
                write_location(out, analysis, all[n].range, encoding);
                out.Key("message");
                write_string(out, all[n].message);
                out.EndObject();
            }
            out.EndArray();
        }
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
}

}  // namespace sysy::server
