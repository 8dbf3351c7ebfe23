#include "driver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>

#include "messages.h"
#include "parallel_parse.h"
#include "source_loader.h"
#include "after_recovery.h"
#include "habits.h"
#include "parser.hh"
#include "recovery.h"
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

// A token recovery put in: its kind, a plain value, an empty place.
yy::parser::symbol_type made_up(int kind, const yy::location& where) {
    using k = yy::parser::symbol_kind;
    switch (kind) {
    case k::S_IDENTIFIER: return yy::parser::make_IDENTIFIER("", where);
    case k::S_STRING: return yy::parser::make_STRING("\"\"", where);
    case k::S_INTCONST: return yy::parser::make_INTCONST(0, where);
    case k::S_FLOATCONST: return yy::parser::make_FLOATCONST(0, where);
    default:
        return yy::parser::symbol_type(
            static_cast<yy::parser::token_kind_type>(yy::parser::token::TOK_VOID + (kind - k::S_VOID)), where);
    }
}

// A piece of text through a scanner of its own, as recovery checks a
// fix-it: the kinds of its tokens, false if the scanner found an error.
bool scan_piece(std::string_view text, std::vector<int>& kinds) {
    struct Heard : sysy::DiagnosticConsumer {
        bool error = false;
        void handle(const sysy::Diagnostic& d, const std::string&, const sysy::SourceFile*) override {
            error = error || d.severity == sysy::Severity::error;
        }
        bool wants_everything() const override { return true; }
    } heard;
    driver by_hand;  // without a source: its scanner's messages come as lines alone
    by_hand.diagnostics.add_consumer(&heard);
    std::istringstream in{std::string(text)};
    by_hand.lexer.switch_streams(&in, nullptr);
    for (;;) {
        yy::parser::symbol_type token = by_hand.lexer.yylex(by_hand);
        if (token.kind() == yy::parser::symbol_kind::S_END) break;
        kinds.push_back(static_cast<int>(token.kind()));
    }
    return !heard.error;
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
    scanning_ = tokens_.get();
    complete = true;
    dropped.clear();
    dropped_names.clear();
    held_.clear();
    holding_ = false;
    syntax_failed_ = false;
    replaying_ = false;
    first_scan_end_ = silent_before_ = 0;
    literal_ = {0, 0};
    yy::parser parser(*this);
    parser.parse();
    // Nothing was kept on the way: a parse that recovers scans again (the
    // whole file only: a piece of a parallel parse that fails is parsed
    // again whole).
    const bool whole = begin == 0 && end == source->text().size();
    if (recover && whole && syntax_failed_ && parser_tables) recover_after_error();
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

void driver::report(sysy::Diagnostic d) {
    if (d.range.begin < silent_before_) return;  // the second scan: said by the first
    first_scan_end_ = std::max(first_scan_end_, d.range.end);
    if (holding_) held_.push_back(std::move(d));
    else diagnostics.report(std::move(d));
}

void driver::repeat(const sysy::Diagnostic& d) {
    if (d.range.begin >= silent_before_) diagnostics.report_repeat(d);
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
        return yy::parser::make_END(location_of(0, 0));
    }
    SourceRange range;
    yy::parser::symbol_type token = scanning_->next(*this, range);
    token.location = location_of(range.begin, range.end);
    first_scan_end_ = std::max(first_scan_end_, range.end);
    return token;
}

void driver::scanner_message(sysy::DiagnosticKind kind, uint32_t at) {
    using sysy::DiagnosticKind;
    sysy::Diagnostic d{kind};
    if (!source) {  // a scanner driven by hand, outside parse(): the line alone
        diagnostics.report_repeat(d);
        return;
    }
    d.range = scanning_->message_range(kind, at);
    // The established lines print them; the list says them once.
    if (scanning_->repeated(kind, at)) {
        repeat(d);
        return;
    }
    // A UTF-8 byte order mark at the start: one warning, the file parses;
    // the established lines still print its three bytes.
    if (kind == DiagnosticKind::stray_character && d.range.begin < 3 &&
        source->text().compare(0, 3, "\xEF\xBB\xBF") == 0) {
        sysy::Diagnostic mark{DiagnosticKind::byte_order_mark};
        mark.message = sysy::format_message(mark.kind);
        mark.range = {0, 3};
        if (d.range.begin == 0) report(std::move(mark));
        else repeat(mark);
        return;
    }
    if (kind == DiagnosticKind::stray_character) {
        // The rest of a character literal: said with its opening quote.
        if (d.range.begin > literal_.begin && d.range.begin < literal_.end) {
            repeat(d);
            return;
        }
        std::string_view text = source->text_of(d.range);
        d.message = messages::stray_character(text.empty() ? 0 : static_cast<unsigned char>(text[0]));
        // C's operators and character literals, in SysY's terms.
        if (auto meaning = recovery::stray_meaning(source->text(), d.range.begin)) {
            if (rescanning_ && meaning->joins) joining_strays_.push_back(d.range.begin);
            d.message = meaning->message;
            if (meaning->code >= 0) {
                literal_ = meaning->literal;
                d.fixits.push_back({literal_, std::to_string(meaning->code)});
            }
        }
        // A '#' that begins a line: a C directive, said in SysY's terms.
        if (text == "#") {
            sysy::SourcePosition place = source->position(d.range.begin);
            std::string_view line = source->line_text(place.line);
            if (line.find_first_not_of(" \t") == place.column - 1) {
                std::string said = recovery::directive_message(line.substr(place.column));
                if (!said.empty()) d.message = said;
            }
        }
    } else {
        d.message = sysy::format_message(kind);
    }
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

void driver::recover_after_error() {
    using sysy::Diagnostic;
    using sysy::DiagnosticKind;
    // The whole text scanned again by a scanner of its own, every token
    // kept; its messages from where the first scan stopped on are new.
    using k = yy::parser::symbol_kind;
    // Up to where the first scan went (and its messages: a comment left
    // open reaches the end).
    silent_before_ = first_scan_end_;
    {
        TokenSource again;
        again.start(*source);
        scanning_ = &again;
        recorded_.clear();
        joining_strays_.clear();
        rescanning_ = true;
        size_t joined = 0;
        for (;;) {
            SourceRange range;
            yy::parser::symbol_type token = again.next(*this, range);
            // A stray operator between operands: read as '*' (its item is
            // left out below), so that it is said once and repaired never.
            for (; joined < joining_strays_.size(); ++joined)
                recorded_.push_back(made_up(k::S_MUL, location_of(joining_strays_[joined], joining_strays_[joined] + 1)));
            recorded_.push_back(std::move(token));
            recorded_.back().location = location_of(range.begin, range.end);
            if (recorded_.back().kind() == k::S_END) break;
        }
        rescanning_ = false;
        again.finish();
        scanning_ = tokens_.get();
    }
    silent_before_ = 0;
    std::vector<recovery::Token> tokens;
    tokens.reserve(recorded_.size());
    for (const auto& token : recorded_) {
        SourceRange r = range_of(token.location);
        tokens.push_back({static_cast<int>(token.kind()), r.begin, r.end});
    }

    // The first error as the parser reported it, held with what followed:
    // recovery says it again.
    std::string established;
    auto first = std::find_if(held_.begin(), held_.end(),
                              [](const Diagnostic& d) { return d.kind == DiagnosticKind::syntax_error; });
    if (first != held_.end()) {
        established = first->established;
        held_.erase(first);
    }
    recovery::Options options;
    options.scan = scan_piece;
    // Past the limit recovery goes on, so that the engine can say how many
    // more there were; up to a bound, so that a file of nothing but errors
    // costs what the limit lets through and that bound, not all of them.
    constexpr unsigned counted_past_limit = 1000;
    options.error_limit =
        diagnostics.error_limit() ? static_cast<unsigned>(diagnostics.error_limit()) + counted_past_limit : 0;
    recovery::Result repaired = recovery::recover(*parser_tables, tokens, *source, established, options);
    if (repaired.stopped) diagnostics.set_count_partial();
    for (uint32_t at : joining_strays_) repaired.broken.push_back({at, at + 1});

    // The repaired stream through the parser again, for the tree.
    replay_.clear();
    replay_.reserve(repaired.tokens.size());
    for (const recovery::Placed& p : repaired.tokens) {
        if (p.source >= 0) {
            replay_.push_back(recorded_[static_cast<size_t>(p.source)]);
            // A token swapped back into order stands at its partner's place.
            if (tokens[static_cast<size_t>(p.source)].begin != p.begin) replay_.back().location = location_of(p.begin, p.end);
        } else {
            replay_.push_back(made_up(p.kind, location_of(p.begin, p.end)));
        }
    }
    root = nullptr;
    if (!replay_.empty()) {
        replaying_ = true;
        replayed_ = 0;
        yy::parser again(*this);
        again.parse();
        replaying_ = false;
    }
    replay_.clear();
    complete = false;

    // The broken items left out, and every name spelled in what is left out.
    dropped = recovery::leave_out(root, repaired.broken, static_cast<uint32_t>(source->text().size()));
    if (!repaired.left_out.empty()) {
        dropped.insert(dropped.end(), repaired.left_out.begin(), repaired.left_out.end());
        std::sort(dropped.begin(), dropped.end(), [](const SourceRange& a, const SourceRange& b) { return a.begin < b.begin; });
    }
    std::set<std::string> names;
    for (size_t i = 0; i < recorded_.size(); ++i) {
        if (recorded_[i].kind() != k::S_IDENTIFIER) continue;
        SourceRange r = range_of(recorded_[i].location);
        for (const SourceRange& d : dropped)
            if (d.begin <= r.begin && r.begin < std::max(d.end, d.begin + 1)) {
                names.insert(recorded_[i].value.as<std::string>());
                break;
            }
    }
    dropped_names.assign(names.begin(), names.end());

    // The messages: the scanner's and recovery's, each with its notes, in
    // order of place; none that another one explains.
    const uint32_t end_of_file = range_of(recorded_.back().location).begin;
    std::vector<Diagnostic> messages = recovery::in_order(diagnostics, std::move(held_), repaired, source->text(), end_of_file);
    held_.clear();
    holding_ = false;
    for (auto& d : messages) report(std::move(d));
}
