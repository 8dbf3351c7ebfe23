// The parser's tokens from the file as written: the scanner reading the
// rewritten text as it is made, and the map back from it, so that each token
// and each scanner message carries its range in the file as written.
#ifndef SYSY_TOKEN_SOURCE_H
#define SYSY_TOKEN_SOURCE_H

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>

#include "FlexLexer.hh"
#include "diagnostic.h"
#include "rewrite.h"
#include "source.h"

// Set on a thread, the scanners on it end their input early once it is
// true: a piece of a parallel parse whose result will not be used, because
// another piece failed, stops instead of scanning on.
inline thread_local const std::atomic<bool>* stop_scanning = nullptr;

class TokenSource {
public:
    FFlexLexer lexer;

    // Scans `source` from its start; it must outlive the scan.
    void start(const sysy::SourceFile& source);
    // Scans only its whole lines [begin, end), the first of them line
    // `first_line`, with the ranges of the whole file (see Rewriter).
    void start(const sysy::SourceFile& source, uint32_t begin, uint32_t end, int first_line);
    // Lets go of the rewritten text once the parse is over.
    void finish();

    // The next token; `ranged` gets its range in the file as written (the
    // end of the file: right after the last token).
    yy::parser::symbol_type next(driver& owner, SourceRange& ranged);

    // The range of a scanner message about the match at rewritten offset
    // `at`; an unterminated comment covers its "/*".
    SourceRange message_range(sysy::DiagnosticKind kind, uint32_t at);
    // A message the list leaves out: one inside a string literal left open
    // (what follows the quote belongs to it, as in gcc), or a carriage return
    // after the first. The scanner's own open-string state says where the
    // string attempt ended.
    bool repeated(sysy::DiagnosticKind kind, uint32_t at);

private:
    RewriteMap map_;
    RewriteMap::Cursor cursor_;
    std::unique_ptr<RewritingBuffer> buffer_;
    std::unique_ptr<std::istream> rewritten_;
    uint32_t last_token_end_ = 0;  // in the text as written
    bool told_line_ends_ = false;
};

// Inline: it runs once per token.
inline yy::parser::symbol_type TokenSource::next(driver& owner, SourceRange& ranged) {
    if (stop_scanning && stop_scanning->load(std::memory_order_relaxed)) {
        ranged = {last_token_end_, last_token_end_};
        return yy::parser::make_END(yy::location());
    }
    yy::parser::symbol_type token = lexer.yylex(owner);
    if (token.kind() == yy::parser::symbol_kind::S_END) {
        ranged = {last_token_end_, last_token_end_};
        return token;
    }
    cursor_.range_of(lexer.match_begin(), lexer.match_end(), ranged.begin, ranged.end);
    last_token_end_ = ranged.end;
    return token;
}

#endif
