// The driver: reads the file, runs one parse over the token source (the
// scanner behind the rewriting of the timing statements) and reports what
// it found to its diagnostics engine. Needs no Flex header: the scanner is
// the driver's own, behind `lexer`.
#ifndef SYSY_DRIVER_H
#define SYSY_DRIVER_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "diagnostics_engine.h"
#include "parser.hh"
#include "source.h"
#include "source_loader.h"
#include "syntax_tree.h"

class FFlexLexer;
class TokenSource;
namespace recovery {
struct Tables;
}

class driver {
    std::unique_ptr<TokenSource> tokens_;  // made first: `lexer` refers into it

public:
    driver();
    virtual ~driver();

    // The scanner (FlexLexer.hh, which only the front end's own parts
    // include).
    FFlexLexer& lexer;
    std::string file;
    CompUnit* root = nullptr;

    // Parses the file at path `f` and returns the tree, or null after a
    // syntax error or when the file cannot be read.
    CompUnit* parse(const std::string& f);
    // The same for a text in memory; `name` is what messages call it.
    CompUnit* parse_text(std::string text, const std::string& name);
    // The same for what an open file descriptor gives (0: standard input).
    CompUnit* parse_descriptor(int fd, const std::string& name);
    // Only the whole lines [begin, end) of `whole`, the first of them line
    // `first_line`, as a text of their own: the tree of the top-level items
    // they hold, its ranges and messages those of the whole file (the
    // diagnostics are not finished). One call per driver (see
    // parallel_parse.h).
    CompUnit* parse_lines(std::shared_ptr<const sysy::SourceFile> whole, uint32_t begin, uint32_t end,
                          int first_line);

    // Every message of the last parse, in order, and its consumers: attach
    // an EstablishedConsumer (diagnostic_format.h) for the lines the program
    // prints without options. Nothing is written anywhere by default.
    sysy::DiagnosticsEngine diagnostics;
    // The file of the last parse as written; the ranges of its nodes and
    // messages are offsets into it.
    std::shared_ptr<const sysy::SourceFile> source;

    // After a syntax error, go on (the option mode and the library): report
    // the next independent errors, at most the error limit, and keep the
    // tree of what parsed, the broken items left out.
    bool recover = false;
    // After a parse that recovered: false, and the ranges whose items the
    // tree leaves out, and every name spelled in them (what a left-out item
    // may have declared).
    bool complete = true;
    std::vector<SourceRange> dropped;
    std::vector<std::string> dropped_names;
    // The parser's tables, which it hands over at its first error.
    const recovery::Tables* parser_tables = nullptr;

    // How many characters of rewritten text the scanner has consumed, over
    // every parse of this driver.
    size_t characters_scanned() const;
    // What the drivers of a parse in pieces scanned for this one.
    size_t scanned_in_pieces = 0;

    // The rewriting itself: every space-separated piece "starttime();" or
    // "stoptime();" on line N becomes "_sysy_starttime(N); " or
    // "_sysy_stoptime(N); ", every other piece is followed by one space, and
    // every line ends with a newline.
    static std::string rewrite(std::string_view text);

    // ---- Used by the scanner and the parser ----

    // The next token for the parser, its location the range of the token in
    // the file as written (see location_of).
    yy::parser::symbol_type next_token();
    // A scanner message about the match at rewritten offset `at`.
    void scanner_message(sysy::DiagnosticKind kind, uint32_t at);
    // The syntax error at the lookahead (its location as next_token() gave
    // it); `established` is the line of the established format.
    void syntax_error(const yy::location& where, const std::string& established, const std::string& unexpected,
                      std::vector<std::string> expected);
    // A message of the parser's own ("memory exhausted") at `l`.
    void error(const yy::location& l, const std::string& m);
    // The scanner's running location: begins at 1.1, and its end counts the
    // characters of rewritten text consumed; the established messages print it.
    const yy::location& scanner_location() const;
    // The range of a parser location (see location_of): the grammar's
    // actions give their nodes this range.
    static SourceRange range_of(const yy::location& where) {
        return {static_cast<uint32_t>(where.begin.column - 1), static_cast<uint32_t>(where.end.column - 1)};
    }
    // The parser location of a range in the file as written.
    static yy::location location_of(uint32_t begin, uint32_t end);

private:
    std::string original_;  // the text as read, until the source file takes it

    // The driver's side of recovery (recover_after_error; the repairs are
    // frontend/recovery's). After the first syntax error the text is scanned
    // again by a token source of its own, every token kept, and the repaired
    // stream is replayed to the parser.
    TokenSource* scanning_ = nullptr;  // where tokens come from: tokens_, or the second scan's
    bool syntax_failed_ = false;
    std::vector<yy::parser::symbol_type> recorded_;
    std::vector<yy::parser::symbol_type> replay_;
    size_t replayed_ = 0;
    bool replaying_ = false;
    // From the first syntax error on, messages wait here to be reported in
    // order of place once recovery has said its own.
    bool holding_ = false;
    std::vector<sysy::Diagnostic> held_;
    // How far the first scan's messages reached; during the second scan,
    // what lies before it was said already.
    uint32_t first_scan_end_ = 0;
    uint32_t silent_before_ = 0;
    // The character literal ('a') whose opening quote was said: its other
    // stray characters are not said again.
    SourceRange literal_{0, 0};
    // During the second scan: where a stray '&', '|' or '^' joins two
    // operands; recovery's stream reads an operator there.
    std::vector<uint32_t> joining_strays_;
    bool rescanning_ = false;
    void repeat(const sysy::Diagnostic& d);
    void recover_after_error();

    CompUnit* parse_loaded(sysy::LoadedText loaded, const std::string& name);
    CompUnit* run();
    void scan_lines(uint32_t begin, uint32_t end, int first_line);
    void io_error(const char* what, int error_number);
    void report(sysy::Diagnostic d);
};

#endif
