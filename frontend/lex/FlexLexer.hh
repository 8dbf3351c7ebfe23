// The scanner class: Flex's C++ scanner with a scanning function that returns
// the parser's tokens and a running location.
#ifndef SYSY_FLEXLEXER_HH
#define SYSY_FLEXLEXER_HH

// Flex's own header has no include guard of its own: it may be included once
// per scanner prefix, and the generated scanner includes it too.
#if !defined(yyFlexLexerOnce)
#include <FlexLexer.h>
#endif

#include <cstdint>

#include "parser.hh"

class driver;

class FFlexLexer : public yyFlexLexer {
public:
    // Returns the next token; `ddriver` is the driver that owns this scanner.
    yy::parser::symbol_type yylex(driver& ddriver);
    using yyFlexLexer::yylex;  // the int-returning entry stays declared, unused

    // Flex's fatal errors (a buffer it cannot allocate, or a single token of
    // more than about 1.5 GB, past what its int sizes can grow to) are thrown
    // as std::runtime_error, so the run ends through main with one line and
    // status 1 instead of exiting from inside the scanner.
    void LexerError(const char* msg) override;

    // Begins at 1.1 and only ever grows by the length of each match.
    yy::location loc;

    // Where the last match began and ended in the rewritten text, as byte
    // offsets (its end is also loc.end.column - 1).
    uint32_t match_begin() const { return match_begin_; }
    uint32_t match_end() const { return static_cast<uint32_t>(loc.end.column - 1); }
    // Whether rewritten offset `at` lies inside a string literal attempted
    // at a quote that found no closing one (its messages belong to it).
    bool inside_failed_string(uint32_t at) const { return at < no_string_before_; }

private:
    uint32_t match_begin_ = 0;
    // Where a "/*" still open began.
    uint32_t comment_begin_ = 0;
    // A string literal attempted at a quote ran up to here without finding
    // its closing quote; no quote before this point can close one either.
    uint32_t no_string_before_ = 0;
    int resume_condition() const;
};

#endif
