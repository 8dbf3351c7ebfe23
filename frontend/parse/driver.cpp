#include "driver.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "messages.h"
#include "parallel_parse.h"
#include "source_loader.h"
#include "parser.hh"
#include "token_source.h"

driver::driver() : tokens_(std::make_unique<TokenSource>()), lexer(tokens_->lexer) {}

driver::~driver() {}

size_t driver::characters_scanned() const { return lexer.match_end() + scanned_in_pieces; }

const yy::location& driver::scanner_location() const { return lexer.loc; }

CompUnit* driver::parse(const std::string& f) { return parse_loaded(sysy::load_file(f), f); }

CompUnit* driver::parse_descriptor(int fd, const std::string& name) {
    return parse_loaded(sysy::load_descriptor(fd), name);
}

CompUnit* driver::parse_text(std::string text, const std::string& name) {
    sysy::LoadedText loaded;
    loaded.text = std::move(text);
    return parse_loaded(std::move(loaded), name);
}

CompUnit* driver::parse_loaded(sysy::LoadedText loaded, const std::string& name) {
    file = name;
    // A failed parse must not hand back the tree of an earlier one.
    root = nullptr;
    diagnostics.clear();
    diagnostics.set_file(file);
    source.reset();
    if (loaded.error) {
        io_error(loaded.failed, loaded.error);
    } else {
        original_ = std::move(loaded.text);
        run();
    }
    diagnostics.finish();
    return root;
}

namespace {

// Offsets count in 32 bits and the scanner's location in an int: refuse a
// text whose rewritten form they cannot count.
bool too_large(const std::string& text) {
    if (text.size() >= static_cast<size_t>(INT_MAX)) return true;
    return text.size() > static_cast<size_t>(INT_MAX) / 2 && rewritten_size(text) >= static_cast<uint64_t>(INT_MAX);
}

}  // namespace

CompUnit* driver::run() {
    if (too_large(original_)) {
        original_.clear();
        io_error("cannot read", EFBIG);
        return root;
    }
    source = std::make_shared<sysy::SourceFile>(file, std::move(original_));
    original_.clear();
    diagnostics.set_source(source.get());
    if (parallel_parse::parse(*this)) return root;
    scan_lines(0, static_cast<uint32_t>(source->text().size()), 1);
    return root;
}

CompUnit* driver::parse_lines(std::shared_ptr<const sysy::SourceFile> whole, uint32_t begin, uint32_t end,
                              int first_line) {
    file = whole->name();
    root = nullptr;
    diagnostics.clear();
    source = std::move(whole);
    diagnostics.set_file(file, source.get());
    scan_lines(begin, end, first_line);
    return root;
}

void driver::scan_lines(uint32_t begin, uint32_t end, int first_line) {
    tokens_->start(*source, begin, end, first_line);
    yy::parser parser(*this);
    parser.parse();
    tokens_->finish();
}

std::string driver::rewrite(std::string_view text) { return rewrite_timing_statements(text); }

void driver::error(const yy::location& l, const std::string& m) {
    sysy::Diagnostic d{sysy::DiagnosticKind::syntax_error};
    d.range = range_of(l);
    d.message = m;
    std::ostringstream established;
    established << l << ": " << m;
    d.established = established.str();
    report(std::move(d));
}

void driver::io_error(const char* what, int error_number) {
    sysy::Diagnostic d{sysy::DiagnosticKind::unreadable_file};
    d.located = false;
    d.message = sysy::format_message(d.kind, {what, std::strerror(error_number)});
    d.established = std::string(what) + " '" + file + "': " + std::strerror(error_number);
    report(std::move(d));
}

void driver::report(sysy::Diagnostic d) { diagnostics.report(std::move(d)); }

// ---- The scanner's and the parser's side ----

// Inside the parser a location stands for a range of the file as written:
// its columns are the byte offsets plus one, on line 1. Nodes and messages
// take their ranges from it without a search.
yy::location driver::location_of(uint32_t begin, uint32_t end) {
    return yy::location(yy::position(nullptr, 1, static_cast<int>(begin) + 1),
                        yy::position(nullptr, 1, static_cast<int>(end) + 1));
}

yy::parser::symbol_type driver::next_token() {
    SourceRange range;
    yy::parser::symbol_type token = tokens_->next(*this, range);
    token.location = location_of(range.begin, range.end);
    return token;
}

void driver::scanner_message(sysy::DiagnosticKind kind, uint32_t at) {
    using sysy::DiagnosticKind;
    sysy::Diagnostic d{kind};
    if (!source) {  // a scanner driven by hand, outside parse(): the line alone
        diagnostics.report_repeat(d);
        return;
    }
    d.range = tokens_->message_range(kind, at);
    // The established lines print them; the list says them once.
    if (tokens_->repeated(kind, at)) {
        diagnostics.report_repeat(d);
        return;
    }
    if (kind == DiagnosticKind::stray_character) {
        std::string_view text = source->text_of(d.range);
        d.message = messages::stray_character(text.empty() ? 0 : static_cast<unsigned char>(text[0]));
    } else {
        d.message = sysy::format_message(kind);
    }
    report(std::move(d));
}

void driver::syntax_error(const yy::location& where, const std::string& established, const std::string& unexpected,
                          std::vector<std::string> expected) {
    sysy::Diagnostic d{sysy::DiagnosticKind::syntax_error};
    d.range = range_of(where);
    std::string_view text = source ? source->text_of(d.range) : std::string_view();
    d.message = messages::syntax_error(unexpected, text, expected);
    d.unexpected = unexpected;
    d.expected = std::move(expected);
    d.established = established;
    if (messages::operator_hint(unexpected)) {
        sysy::Diagnostic note{sysy::DiagnosticKind::hint};
        note.message = sysy::format_message(note.kind);
        note.range = d.range;
        d.notes.push_back(std::move(note));
    }
    report(std::move(d));
}
