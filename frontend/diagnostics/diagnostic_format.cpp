#include "diagnostic_format.h"

#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/writer.h>

#include "excerpt.h"

namespace {

const char* bold = "\033[1m";
const char* red = "\033[1;31m";
const char* cyan = "\033[1;36m";
const char* green = "\033[1;32m";
const char* magenta = "\033[1;35m";
const char* reset = "\033[0m";

}  // namespace

const char* kind_name(sysy::DiagnosticKind kind) {
    using sysy::DiagnosticKind;
    switch (kind) {
    case DiagnosticKind::syntax_error: return "syntax_error";
    case DiagnosticKind::stray_character: return "stray_character";
    case DiagnosticKind::line_ends: return "line_ends";
    case DiagnosticKind::unterminated_string: return "unterminated_string";
    case DiagnosticKind::unterminated_comment: return "unterminated_comment";
    case DiagnosticKind::unreadable_file: return "unreadable_file";
    case DiagnosticKind::hint: return "hint";
    case DiagnosticKind::opener: return "opener";
    case DiagnosticKind::indentation: return "indentation";
    case DiagnosticKind::byte_order_mark: return "byte_order_mark";
    }
    return "";
}

const char* severity_name(sysy::Severity severity) {
    switch (severity) {
    case sysy::Severity::error: return "error";
    case sysy::Severity::warning: return "warning";
    case sysy::Severity::note: return "note";
    }
    return "";
}

void write_human(std::ostream& out, const sysy::Diagnostic& d, const sysy::SourceFile* source,
                 const std::string& file, bool color) {
    auto paint = [&](const char* code) { return color ? code : ""; };
    const char* tint = d.severity == sysy::Severity::note ? cyan : d.severity == sysy::Severity::warning ? magenta : red;
    std::string label = std::string(severity_name(d.severity)) + ":";
    if (!source) {
        out << paint(bold) << file << ":" << paint(reset) << " " << paint(tint) << label << paint(reset) << " "
            << d.message << "\n";
        return;
    }
    sysy::SourcePosition at = source->position(d.range.begin);
    out << paint(bold) << file << ":" << at.line << ":" << at.column << ":" << paint(reset) << " " << paint(tint)
        << label << paint(reset) << " " << d.message << "\n";
    // A note on the error's own token shows nothing more; one that points
    // elsewhere (an opener, a line) shows its line.
    if (d.kind == sysy::DiagnosticKind::hint) return;
    std::string_view line = source->line_text(at.line);
    if (line.empty() && d.fixits.empty()) return;  // nothing to point into
    size_t column = at.column - 1;
    size_t length = std::max<uint32_t>(d.range.end - d.range.begin, 1);
    if (column + length > line.size()) length = column < line.size() ? line.size() - column : 1;
    std::string insert;
    for (const auto& fix : d.fixits)
        if (fix.range.begin == fix.range.end && source->position(fix.range.begin).line == at.line) insert = fix.text;
    Excerpt shown = make_excerpt(line, column, length, insert);
    out << shown.line << "\n" << paint(green) << shown.caret << paint(reset) << "\n";
    if (!shown.fixit.empty()) out << paint(green) << shown.fixit << paint(reset) << "\n";
}

void write_json_line(std::ostream& out, const sysy::Diagnostic& d, const sysy::SourceFile* source,
                     const std::string& file) {
    rapidjson::OStreamWrapper stream(out);
    rapidjson::Writer<rapidjson::OStreamWrapper> json(stream);
    auto string = [&](const std::string& text) { json.String(text.data(), static_cast<rapidjson::SizeType>(text.size())); };
    json.StartObject();
    json.Key("file");
    string(file);
    json.Key("severity");
    json.String(severity_name(d.severity));
    json.Key("kind");
    json.String(kind_name(d.kind));
    json.Key("message");
    string(d.message);
    if (source) {
        for (auto [key, offset] : {std::pair<const char*, uint32_t>{"begin", d.range.begin}, {"end", d.range.end}}) {
            sysy::SourcePosition at = source->position(offset);
            json.Key(key);
            json.StartObject();
            json.Key("line");
            json.Uint(at.line);
            json.Key("column");
            json.Uint(at.column);
            json.Key("offset");
            json.Uint(at.offset);
            json.EndObject();
        }
    }
    if (!d.fixits.empty()) {
        // Each: the range to replace and the text to put there (empty begin
        // and end: insert; empty text: remove).
        json.Key("fixits");
        json.StartArray();
        for (const auto& fix : d.fixits) {
            json.StartObject();
            if (source) {
                for (auto [key, offset] : {std::pair<const char*, uint32_t>{"begin", fix.range.begin}, {"end", fix.range.end}}) {
                    sysy::SourcePosition at = source->position(offset);
                    json.Key(key);
                    json.StartObject();
                    json.Key("line");
                    json.Uint(at.line);
                    json.Key("column");
                    json.Uint(at.column);
                    json.Key("offset");
                    json.Uint(at.offset);
                    json.EndObject();
                }
            }
            json.Key("text");
            string(fix.text);
            json.EndObject();
        }
        json.EndArray();
    }
    if (d.kind == sysy::DiagnosticKind::syntax_error) {
        json.Key("unexpected");
        string(d.unexpected);
        json.Key("expected");
        json.StartArray();
        for (const auto& token : d.expected) string(token);
        json.EndArray();
    }
    json.EndObject();
    out << "\n";
}
