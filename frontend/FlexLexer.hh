// The scanner class: Flex's C++ scanner with a scanning function that returns
// the parser's tokens and a running location.
#ifndef SYSY_FLEXLEXER_HH
#define SYSY_FLEXLEXER_HH

// Flex's own header has no include guard of its own: it may be included once
// per scanner prefix, and the generated scanner includes it too.
#if !defined(yyFlexLexerOnce)
#include <FlexLexer.h>
#endif

#include "parser.hh"

class driver;

class FFlexLexer : public yyFlexLexer {
public:
    // Returns the next token; `ddriver` is the driver that owns this scanner.
    yy::parser::symbol_type yylex(driver& ddriver);
    using yyFlexLexer::yylex;  // the int-returning entry stays declared, unused

    // Begins at 1.1 and only ever grows by the length of each match.
    yy::location loc;
};

#endif
