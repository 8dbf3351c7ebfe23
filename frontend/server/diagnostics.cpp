// Published diagnostics: the front end's messages on the client's
// positions, warnings as warnings, notes as related information (or in the
// message, for a client that shows none), fix-its as quick fixes.
#include "answers.h"

namespace sysy::server {

namespace {

// The protocol's DiagnosticSeverity: 1 error, 2 warning, 3 information, 4 hint.
int severity_of(Severity severity) {
    switch (severity) {
    case Severity::error: return 1;
    case Severity::warning: return 2;
    case Severity::note: return 3;
    }
    // Reached only by a value outside the three cases, which then counts as an error.
    return 1;
}

void write_source_range(JsonWriter& out, const Analysis& analysis, const Diagnostic& d, Encoding encoding) {
    // A message about the file as a whole stands at its start.
    SourceRange range = d.located ? d.range : SourceRange{0, 0};
    write_range(out, analysis.lines->position(range.begin, encoding), analysis.lines->position(range.end, encoding));
}

// Serves both the published list and the copy inside a code action, so a message has the same form
// in both. Its notes go out one way only, chosen by client.related_information: added to the
// message text or listed as relatedInformation.
void write_diagnostic(JsonWriter& out, const Analysis& analysis, const Diagnostic& d, const ClientOptions& client) {
    const Encoding encoding = client.encoding;
    out.StartObject();
    out.Key("range");
    write_source_range(out, analysis, d, encoding);
    out.Key("severity");
    out.Int(severity_of(d.severity));
    out.Key("code");
    out.String(kind_name(d.kind));
    out.Key("source");
    out.String("sysy");
    std::string message = d.message;
    if (!client.related_information) {
        // A client that shows no related information reads the notes in
        // the message, as clangd writes them.
        for (const Diagnostic& note : d.notes) {
            message += "\n\n";
            if (note.located) {
                auto where = analysis.lines->position(note.range.begin, encoding);
                message += std::to_string(where.line + 1) + ":" + std::to_string(where.character + 1) + ": ";
            }
            message += "note: " + note.message;
        }
    }
    out.Key("message");
    write_string(out, message);
    if (client.related_information && !d.notes.empty()) {
        out.Key("relatedInformation");
        out.StartArray();
        for (const Diagnostic& note : d.notes) {
            out.StartObject();
            out.Key("location");
            // Each entry of relatedInformation must have a location, so a note without one points
            // at the start of the file.
            SourceRange where = note.located ? note.range : SourceRange{0, 0};
            write_location(out, analysis.uri, analysis.lines->position(where.begin, encoding),
                           analysis.lines->position(where.end, encoding));
            out.Key("message");
            write_string(out, note.message);
            out.EndObject();
        }
        out.EndArray();
    }
    out.EndObject();
}

// Both ends are included: for a message on 10 to 14, a cursor at 14 (begin and end both 14)
// matches and one at 15 does not.
bool overlaps(SourceRange a, uint32_t begin, uint32_t end) {
    // Touching counts: a cursor just after an error asks about it.
    return a.begin <= end && begin <= a.end;
}

// Makes a piece of source fit for a one-line title: at most 40 bytes, "..." when something was
// cut, and line breaks and tabs turned into blanks.
std::string shown(std::string_view text) {
    std::string s(text.substr(0, 40));
    if (text.size() > 40) s += "...";
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

// The verb follows from which side is empty. A range of 12 to 12 with the replacement ";" covers
// no text and reads "insert ';'"; a range with text and an empty replacement reads "remove".
std::string fix_title(const Analysis& analysis, const FixIt& fix) {
    // substr throws when its start is past the end of the text, so the start is held to the size;
    // a length that runs too far is cut by substr itself.
    std::string_view old = analysis.text().substr(std::min<size_t>(fix.range.begin, analysis.text().size()),
                                                  fix.range.end - fix.range.begin);
    if (old.empty()) return "insert '" + shown(fix.replacement) + "'";
    if (fix.replacement.empty()) return "remove '" + shown(old) + "'";
    return "replace '" + shown(old) + "' with '" + shown(fix.replacement) + "'";
}

}  // namespace

// The array is written even when there are no messages, since an empty list is what makes the
// client drop the ones it showed before. Document::publish calls this before it takes its locks
// and discards the result if a newer text has come meanwhile.
void write_diagnostics(const Analysis& analysis, const ClientOptions& client, JsonWriter& out, bool out_of_step) {
    out.StartObject();
    out.Key("uri");
    write_string(out, analysis.uri);
    out.Key("version");
    out.Int64(analysis.version);
    out.Key("diagnostics");
    out.StartArray();
    if (out_of_step) {
        out.StartObject();
        out.Key("range");
        write_range(out, Position{}, Position{});
        out.Key("severity");
        out.Int(2);
        out.Key("code");
        out.String("out_of_step");
        out.Key("source");
        out.String("sysy");
        out.Key("message");
        out.String("the server could not apply a change to this document, so what it shows may be out of date: "
                   "close and reopen the document to have it read again");
        out.EndObject();
    }
    for (const Diagnostic& d : analysis.diagnostics()) write_diagnostic(out, analysis, d, client);
    out.EndArray();
    out.EndObject();
}

void write_code_actions(const Analysis& analysis, Position start, Position end, const ClientOptions& client,
                        JsonWriter& out) {
    const LineIndex& lines = *analysis.lines;
    // The client's positions become offsets into the analysed text, the unit the messages' ranges
    // are in, so the two can be compared directly.
    uint32_t begin = lines.offset(start, client.encoding), finish = lines.offset(end, client.encoding);
    out.StartArray();
    for (const Diagnostic& d : analysis.diagnostics()) {
        // A message about the file as a whole has no range to compare, so it offers no fix even if
        // it carries one.
        if (d.fixits.empty() || !d.located || !overlaps(d.range, begin, finish)) continue;
        // Each fix-it is one quick fix; several on one message mend it together.
        out.StartObject();
        out.Key("title");
        std::string title;
        // The titles of all the fix-its are joined into one, as in "insert ';', remove 'x'",
        // because they are applied as one action.
        for (const FixIt& fix : d.fixits) title += (title.empty() ? "" : ", ") + fix_title(analysis, fix);
        write_string(out, title);
        out.Key("kind");
        out.String("quickfix");
        // Preferred only where each was checked by parsing with it applied.
        bool verified = true;
        for (const FixIt& fix : d.fixits) verified = verified && fix.verified;
        out.Key("isPreferred");
        out.Bool(verified);
        out.Key("diagnostics");
        out.StartArray();
        write_diagnostic(out, analysis, d, client);
        out.EndArray();
        out.Key("edit");
        out.StartObject();
        out.Key("changes");
        out.StartObject();
        // "changes" maps a document's URI to its edits; here the analysed document is the only
        // key.
        out.Key(analysis.uri.c_str(), static_cast<rapidjson::SizeType>(analysis.uri.size()));
        out.StartArray();
        for (const FixIt& fix : d.fixits) {
            out.StartObject();
            out.Key("range");
            // The ranges of all the edits refer to the text as analysed, before any of them is
            // applied, so none is shifted for the ones written before it.
            write_range(out, lines.position(fix.range.begin, client.encoding), lines.position(fix.range.end, client.encoding));
            out.Key("newText");
            write_string(out, fix.replacement);
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
        out.EndObject();
        out.EndObject();
    }
    out.EndArray();
}

}  // namespace sysy::server
