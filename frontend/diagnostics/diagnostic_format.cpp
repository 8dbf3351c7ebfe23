/*
 * Writes a diagnostic in three forms: a readable message with an excerpt of its line, a JSON
 * object per line, or the bare established line. Each consumer's handle() passes the message to
 * its form. The first two are built in a string and handed to the stream with one write per
 * message, the diagnostic before its notes. Byte offsets become lines and columns through
 * SourceFile, unless the JSON form brings its own offset function.
 */
#include "diagnostic_format.h"

#include <algorithm>
#include <charconv>

#include "excerpt.h"
#include "json_text.h"

namespace sysy {

namespace {

const char* bold = "\033[1m";
const char* red = "\033[1;31m";
const char* magenta = "\033[1;35m";
const char* cyan = "\033[1;36m";
const char* green = "\033[1;32m";
const char* reset = "\033[0m";

const char* severity_color(Severity severity) {
    switch (severity) {
    case Severity::error: return red;
    case Severity::warning: return magenta;
    case Severity::note: return cyan;
    }
    return "";
}

// The largest uint64_t has 20 digits, so 24 bytes always suffice and the error code of to_chars
// needs no check. It writes no terminator; the length comes from the returned end pointer.
void append_number(std::string& out, uint64_t value) {
    char digits[24];
    out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

void human_message(std::string& out, const Diagnostic& d, const SourceFile* source, const std::string& file,
                   bool color) {
    // Without color every code becomes an empty string, so the appends below need no test of their
    // own.
    auto paint = [&](const char* code) { return color ? code : ""; };
    bool placed = source && d.located;
    // Left at its default when there is no place; nothing below prints it then.
    SourcePosition at = placed ? source->position(d.range.begin) : SourcePosition{};
    out += paint(bold);
    out += file;
    out += ':';
    if (placed) {
        append_number(out, at.line);
        out += ':';
        append_number(out, at.column);
        out += ':';
    }
    out += paint(reset);
    out += ' ';
    out += paint(severity_color(d.severity));
    out += severity_name(d.severity);
    out += ':';
    out += paint(reset);
    out += ' ';
    out += d.message;
    out += '\n';
    // A note on the error's own token shows nothing more; one that points
    // elsewhere (an opener, a line) shows its line.
    if (!placed || d.kind == DiagnosticKind::hint || d.kind == DiagnosticKind::too_many_errors) return;
    std::string_view line = source->line_text(at.line);
    if (line.empty() && d.fixits.empty()) return;  // nothing to point into
    // Columns count from 1, while make_excerpt() takes an index into the line from 0.
    size_t column = at.column - 1;
    // An empty range, such as an insertion point, still gets one caret.
    size_t length = std::max<uint32_t>(d.range.end - d.range.begin, 1);
    // A range that runs past the line is cut at its end: from index 4, length 10 on a 9-byte line
    // becomes 5. A column at or past the end keeps length 1, for a caret after the text.
    if (column + length > line.size()) length = column < line.size() ? line.size() - column : 1;
    std::string insert;
    // Only pure insertions on the message's own line can be shown under it; a fix that replaces
    // text is left out here. Where several qualify, the last one wins.
    for (const auto& fix : d.fixits)
        if (fix.range.begin == fix.range.end && source->position(fix.range.begin).line == at.line)
            insert = fix.replacement;
    // Cut around the caret, unprintable bytes escaped (excerpt.h).
    Excerpt shown = make_excerpt(line, column, length, insert);
    out += shown.line;
    out += '\n';
    out += paint(green);
    out += shown.caret;
    out += paint(reset);
    out += '\n';
    if (!shown.fixit.empty()) {
        out += paint(green);
        out += shown.fixit;
        out += paint(reset);
        out += '\n';
    }
}

void position_object(std::string& out, SourcePosition at) {
    out += "{\"line\":";
    append_number(out, at.line);
    out += ",\"column\":";
    append_number(out, at.column);
    out += ",\"offset\":";
    append_number(out, at.offset);
    out += '}';
}

}  // namespace

// One buffer serves the message and its notes, cleared between them. The notes share the source
// and file of their diagnostic, and only this one level of notes is written.
void write_human(std::ostream& out, const Diagnostic& d, const SourceFile* source, const std::string& file,
                 bool color) {
    std::string text;
    human_message(text, d, source, file, color);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    for (const Diagnostic& note : d.notes) {
        text.clear();
        human_message(text, note, source, file, color);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
}

// With form.offset set, `source` is never dereferenced and may be null. Without it, positions are
// written only where there is a source to work them out.
void append_json(std::string& out, const Diagnostic& d, const SourceFile* source, const JsonForm& form) {
    out += '{';
    if (form.file) {
        out += "\"file\":";
        json_text::append_string(out, *form.file, form.for_html);
        out += ',';
    }
    out += "\"severity\":\"";
    out += severity_name(d.severity);
    out += "\",\"kind\":\"";
    out += kind_name(d.kind);
    out += "\",\"message\":";
    json_text::append_string(out, d.message, form.for_html);
    // The key brings its own quotes, colon and any leading comma, so the same helper serves the
    // first member of a fix-it object and members further on.
    auto place = [&](const char* key, uint32_t offset) {
        out += key;
        if (form.offset) append_number(out, form.offset(offset));
        else position_object(out, source->position(offset));
    };
    // The page places every message, one about the whole file at its start.
    bool placed = form.offset || (d.located && source);
    if (placed) {
        place(",\"begin\":", d.range.begin);
        place(",\"end\":", d.range.end);
    }
    if (d.kind == DiagnosticKind::syntax_error) {
        out += ",\"unexpected\":";
        json_text::append_string(out, d.unexpected, form.for_html);
        out += ",\"expected\":[";
        for (size_t i = 0; i < d.expected.size(); ++i) {
            if (i) out += ',';
            json_text::append_string(out, d.expected[i], form.for_html);
        }
        out += ']';
    }
    if (!d.fixits.empty()) {
        out += ",\"fixits\":[";
        for (size_t i = 0; i < d.fixits.size(); ++i) {
            const FixIt& fix = d.fixits[i];
            if (i) out += ',';
            out += '{';
            // With neither a source nor an offset function, a fix-it is reduced to its replacement
            // text.
            if (source || form.offset) {
                place("\"begin\":", fix.range.begin);
                place(",\"end\":", fix.range.end);
                out += ',';
            }
            out += "\"replacement\":";
            json_text::append_string(out, fix.replacement, form.for_html);
            out += '}';
        }
        out += ']';
    }
    out += '}';
}

// The form only borrows the file name, for the length of this call. Its offset function stays
// unset, so positions come out as line, column and offset objects, and each note repeats the file
// so that its line can be read alone.
void write_json_line(std::ostream& out, const Diagnostic& d, const SourceFile* source, const std::string& file) {
    JsonForm form;
    form.file = &file;
    std::string line;
    append_json(line, d, source, form);
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    for (const Diagnostic& note : d.notes) {
        line.clear();
        append_json(line, note, source, form);
        line += '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

// The kind picks the stream, not the severity, and the notes are not printed. Flushing `out`
// before writing to `err` keeps the lines in order of report when both end up in the same place.
void EstablishedConsumer::handle(const Diagnostic& d, const std::string&, const SourceFile*) {
    if (d.established.empty()) return;
    if (established_stream(d.kind) == EstablishedStream::out) {
        out_ << d.established << std::endl;
    } else {
        out_.flush();
        err_ << d.established << std::endl;
    }
}

void HumanConsumer::handle(const Diagnostic& d, const std::string& file, const SourceFile* source) {
    write_human(out_, d, source, file, color_);
}

void JsonLinesConsumer::handle(const Diagnostic& d, const std::string& file, const SourceFile* source) {
    write_json_line(out_, d, source, file);
}

}  // namespace sysy
