#include "diagnostic_format.h"

#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/writer.h>

namespace {

const char* bold = "\033[1m";
const char* red = "\033[1;31m";
const char* cyan = "\033[1;36m";
const char* green = "\033[1;32m";
const char* magenta = "\033[1;35m";
const char* reset = "\033[0m";

// A UTF-8 continuation byte takes no column of its own on a terminal.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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
#define SYSY_SEMA_DIAGNOSTIC(kind, severity, wording) \
    case DiagnosticKind::kind: return #kind;
#include "sema_diagnostics.def"
#undef SYSY_SEMA_DIAGNOSTIC
    }
    return "";
}

void write_human(std::ostream& out, const sysy::Diagnostic& d, const sysy::SourceFile* source,
                 const std::string& file, bool color) {
    bool note = d.severity == sysy::Severity::note;
    bool warning = d.severity == sysy::Severity::warning;
    auto paint = [&](const char* code) { return color ? code : ""; };
    const char* label = note ? "note:" : warning ? "warning:" : "error:";
    const char* tint = note ? cyan : warning ? magenta : red;
    if (!source) {
        out << paint(bold) << file << ":" << paint(reset) << " " << paint(tint) << label << paint(reset) << " " << d.message << "\n";
        return;
    }
    sysy::SourcePosition at = source->position(d.range.begin);
    out << paint(bold) << file << ":" << at.line << ":" << at.column << ":" << paint(reset) << " "
        << paint(tint) << label << paint(reset) << " " << d.message << "\n";
    if (note) return;  // the error before it showed the line
    std::string_view line = source->line_text(at.line);
    if (line.empty()) return;  // nothing to point into
    out << line << "\n";
    // The caret line keeps the line's tabs, so that it lines up whatever the
    // terminal's tab width.
    std::string caret;
    size_t column = at.column - 1;
    for (size_t i = 0; i < column && i < line.size(); ++i) {
        if (line[i] == '\t') caret += '\t';
        else if (!continuation(line[i])) caret += ' ';
    }
    caret += '^';
    size_t end = std::min<size_t>(column + std::max<uint32_t>(d.range.end - d.range.begin, 1), line.size());
    for (size_t i = column + 1; i < end; ++i)
        if (!continuation(line[i])) caret += '~';
    out << paint(green) << caret << paint(reset) << "\n";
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
    json.String(d.severity == sysy::Severity::note      ? "note"
                : d.severity == sysy::Severity::warning ? "warning"
                                                        : "error");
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
