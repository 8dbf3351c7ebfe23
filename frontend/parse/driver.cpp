#include "driver.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "messages.h"
#include "source_loader.h"
#include "habits.h"
#include "parser.hh"

driver::driver() {}

driver::~driver() {}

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
    map_ = RewriteMap();
    cursor_ = RewriteMap::Cursor(&map_);
    last_token_end_ = 0;
    told_line_ends_ = false;
    quiet_before_ = 0;
    // The scanner reads the rewritten text as it is made, a few lines at a
    // time; a failure to make it (memory) is thrown on, not taken for its end.
    RewritingBuffer buffer(source->text(), &map_);
    std::istream rewritten(&buffer);
    rewritten.exceptions(std::ios_base::badbit);
    lexer.switch_streams(&rewritten, nullptr);
    complete = true;
    dropped.clear();
    dropped_names.clear();
    recorded_.clear();
    held_.clear();
    holding_ = false;
    // Nothing is kept on the way: a parse that recovers scans the text again.
    recording_ = false;
    scanner_ = &lexer;
    silent_before_ = 0;
    syntax_failed_ = false;
    replaying_ = false;
    yy::parser parser(*this);
    parser.parse();
    if (recover && syntax_failed_ && parser_tables) recover_after_error();
    recorded_.clear();
    recorded_.shrink_to_fit();
    map_ = RewriteMap();
    cursor_ = RewriteMap::Cursor();
    return root;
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

void driver::report(sysy::Diagnostic d) {
    if (d.range.begin < silent_before_) return;  // the second scan: said by the first
    if (holding_) held_.push_back(std::move(d));
    else diagnostics.report(std::move(d));
}

// ---- The scanner's and the parser's side ----

// Inside the parser a location stands for a range of the file as written:
// its columns are the byte offsets plus one, on line 1. Nodes and messages
// take their ranges from it without a search.
yy::location driver::location_of(uint32_t begin, uint32_t end) {
    return yy::location(yy::position(nullptr, 1, static_cast<int>(begin) + 1),
                        yy::position(nullptr, 1, static_cast<int>(end) + 1));
}

yy::parser::symbol_type driver::next_token() {
    if (replaying_) {
        if (replayed_ < replay_.size()) return std::move(replay_[replayed_++]);
        return yy::parser::make_END(location_of(last_token_end_, last_token_end_));
    }
    yy::parser::symbol_type token = scan_token();
    if (recording_) recorded_.push_back(token);
    return token;
}

yy::parser::symbol_type driver::scan_token() {
    FFlexLexer& lexer = *scanner_;
    yy::parser::symbol_type token = lexer.yylex(*this);
    if (token.kind() == yy::parser::symbol_kind::S_END) {
        // The end of the file stands right after the last token.
        token.location = location_of(last_token_end_, last_token_end_);
        return token;
    }
    uint32_t begin, end;
    cursor_.range_of(lexer.match_begin(), lexer.match_end(), begin, end);
    last_token_end_ = end;
    token.location = location_of(begin, end);
    return token;
}

void driver::scanner_message(sysy::DiagnosticKind kind, uint32_t at, uint32_t quiet_until) {
    using sysy::DiagnosticKind;
    sysy::Diagnostic d{kind};
    if (!source) {  // a scanner driven by hand, outside parse(): the line alone
        repeat(d);
        return;
    }
    bool comment = kind == DiagnosticKind::unterminated_comment;
    uint32_t begin = cursor_.begin_of(at);
    d.range = {begin, cursor_.end_of(at + (comment ? 2 : 1))};
    // Inside a string literal left open, and a carriage return after the
    // first: the established lines print them, the list says them once.
    if (begin < quiet_before_ || (kind == DiagnosticKind::line_ends && told_line_ends_)) {
        repeat(d);
        return;
    }
    // A UTF-8 byte order mark at the start: one warning, the file parses;
    // the established lines still print its three bytes.
    if (kind == DiagnosticKind::stray_character && begin < 3 && source->text().compare(0, 3, "\xEF\xBB\xBF") == 0) {
        sysy::Diagnostic mark{DiagnosticKind::byte_order_mark};
        mark.range = {0, 3};
        mark.message = sysy::format_message(mark.kind);
        if (begin == 0) report(std::move(mark));
        else repeat(mark);
        return;
    }
    switch (kind) {
    case DiagnosticKind::line_ends: told_line_ends_ = true; break;
    case DiagnosticKind::unterminated_string: quiet_before_ = cursor_.end_of(quiet_until); break;
    case DiagnosticKind::stray_character: {
        std::string_view text = source->text_of(d.range);
        d.message = messages::stray_character(text.empty() ? 0 : static_cast<unsigned char>(text[0]));
        // A '#' that begins a line: a C directive, said in SysY's terms.
        if (text == "#") {
            sysy::SourcePosition at = source->position(begin);
            std::string_view line = source->line_text(at.line);
            if (line.find_first_not_of(" \t") == at.column - 1) {
                std::string said = recovery::directive_message(line.substr(at.column));
                if (!said.empty()) d.message = said;
            }
        }
        break;
    }
    default: break;
    }
    if (d.message.empty()) d.message = sysy::format_message(kind);
    report(std::move(d));
}

void driver::syntax_error(const yy::location& where, const std::string& established, const std::string& unexpected,
                          std::vector<std::string> expected) {
    if (replaying_) return;  // recovery's second parse: its repairs let it through
    syntax_failed_ = true;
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
    // While recovering, the first error waits: recovery says it again, in
    // its own words, with the established line kept.
    if (recover) holding_ = true;
    report(std::move(d));
}
