#include "driver.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>

#include "messages.h"
#include "parser.hh"

namespace {

// Lets a stream read a string where it is: std::istringstream copies the
// text it is given (before C++20).
class TextBuffer : public std::streambuf {
public:
    explicit TextBuffer(std::string& text) { setg(&text[0], &text[0], &text[0] + text.size()); }
};

}  // namespace

driver::driver() {}

driver::~driver() {}

CompUnit* driver::parse(const std::string& f) {
    file = f;
    // A failed parse must not hand back the tree of an earlier one.
    root = nullptr;
    diagnostics.clear();
    source.reset();
    errno = 0;
    instream.open(file, std::ios_base::in);
    if (!instream.is_open()) {
        io_error("cannot open", errno);
        return root;
    }
    read_source();
    if (instream.bad()) {
        io_error("cannot read", errno);
        scan_end();
        original_.clear();
        return root;
    }
    run();
    scan_end();
    return root;
}

CompUnit* driver::parse_text(std::string text, const std::string& name) {
    file = name;
    root = nullptr;
    diagnostics.clear();
    source.reset();
    original_ = std::move(text);
    return run();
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
    recording_ = recover && !echo;
    syntax_failed_ = false;
    replaying_ = false;
    yy::parser parser(*this);
    parser.parse();
    if (recording_ && syntax_failed_ && parser_tables) recover_after_error();
    recorded_.clear();
    recorded_.shrink_to_fit();
    map_ = RewriteMap();
    cursor_ = RewriteMap::Cursor();
    return root;
}

void driver::read_source() {
    // A regular file is read into a string of its size in one go; anything
    // else, and whatever a growing file adds, in chunks.
    std::error_code unknown;
    uintmax_t expected = std::filesystem::file_size(file, unknown);
    size_t chunk = !unknown && expected < INT_MAX ? static_cast<size_t>(expected) + 1 : size_t(1) << 16;
    std::string& text = original_;
    text.clear();
    size_t size = 0;
    errno = 0;
    do {
        text.resize(size + chunk);
        instream.read(&text[size], static_cast<std::streamsize>(chunk));
        size += static_cast<size_t>(instream.gcount());
        chunk = size_t(1) << 16;
    } while (instream);
    text.resize(size);
}

std::string driver::preprocess() {
    read_source();
    std::string text = rewrite_timing_statements(original_);
    original_.clear();
    return text;
}

std::string driver::rewrite(std::string_view text) { return rewrite_timing_statements(text); }

void driver::scan_end() { instream.close(); }

void driver::error(const yy::location& l, const std::string& m) {
    out_stream->flush();
    *err_stream << l << ": " << m << std::endl;
}

void driver::error(const std::string& m) {
    out_stream->flush();
    *err_stream << m << std::endl;
}

void driver::io_error(const char* what, int error_number) {
    std::string line = std::string(what) + " '" + file + "': " + std::strerror(error_number);
    sysy::Diagnostic d{sysy::DiagnosticKind::unreadable_file};
    d.message = std::string(what) + ": " + std::strerror(error_number);
    d.established = line;
    diagnostics.push_back(std::move(d));
    if (echo) error(line);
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
    if (replaying_) return replayed_ < replay_.size() ? std::move(replay_[replayed_++]) : yy::parser::make_END(location_of(last_token_end_, last_token_end_));
    yy::parser::symbol_type token = scan_token();
    if (recording_) recorded_.push_back(token);
    return token;
}

yy::parser::symbol_type driver::scan_token() {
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
    bool comment = kind == DiagnosticKind::unterminated_comment;
    if (echo) {
        *out_stream << (comment ? "Error:Unterminated comment!" : "Lex Error!") << std::endl;
    }
    if (!source) return;  // a scanner driven by hand, outside parse()
    sysy::Diagnostic d{kind};
    d.established = comment ? "Error:Unterminated comment!" : "Lex Error!";
    uint32_t begin = cursor_.begin_of(at);
    d.range = {begin, cursor_.end_of(at + (comment ? 2 : 1))};
    if (begin < quiet_before_) return;  // inside a string literal left open
    // A UTF-8 byte order mark at the start: one warning, the file parses.
    if (kind == DiagnosticKind::stray_character && begin < 3 && source->text().compare(0, 3, "\xEF\xBB\xBF") == 0) {
        if (begin != 0) return;
        sysy::Diagnostic mark{DiagnosticKind::byte_order_mark, sysy::Severity::warning};
        mark.range = {0, 3};
        mark.established = d.established;
        mark.message = "a UTF-8 byte order mark begins the file; SysY takes none, it is ignored";
        diagnostics.push_back(std::move(mark));
        return;
    }
    switch (kind) {
    case DiagnosticKind::line_ends:
        if (told_line_ends_) return;
        told_line_ends_ = true;
        d.message = "carriage return: the file has Windows line ends (\\r\\n); SysY takes \\n only";
        break;
    case DiagnosticKind::unterminated_string:
        d.message = "missing terminating '\"' character";
        quiet_before_ = cursor_.end_of(quiet_until);
        break;
    case DiagnosticKind::unterminated_comment: d.message = "unterminated comment"; break;
    default: {
        std::string_view text = source->text_of(d.range);
        d.message = messages::stray_character(text.empty() ? 0 : static_cast<unsigned char>(text[0]));
        break;
    }
    }
    diagnostics.push_back(std::move(d));
}

void driver::syntax_error(const yy::location& where, const std::string& established, const std::string& unexpected,
                          std::vector<std::string> expected) {
    if (replaying_) return;  // recovery's second parse: its repairs let it through
    syntax_failed_ = true;
    if (echo) error(established);
    sysy::Diagnostic d{sysy::DiagnosticKind::syntax_error};
    d.range = range_of(where);
    std::string_view text = source ? source->text_of(d.range) : std::string_view();
    d.message = messages::syntax_error(unexpected, text, expected);
    d.unexpected = unexpected;
    d.expected = std::move(expected);
    d.established = established;
    std::string hint = messages::operator_hint(unexpected);
    diagnostics.push_back(std::move(d));
    if (!hint.empty()) {
        sysy::Diagnostic note{sysy::DiagnosticKind::hint, sysy::Severity::note};
        note.message = hint;
        note.range = diagnostics.back().range;
        diagnostics.push_back(std::move(note));
    }
}
