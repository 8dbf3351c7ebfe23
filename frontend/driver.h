// The driver: owns the scanner and the source file, rewrites the timing
// statements, runs one parse and reports errors on standard error.
#ifndef SYSY_DRIVER_H
#define SYSY_DRIVER_H

#include <fstream>
#include <string>
#include <string_view>

#include "FlexLexer.hh"
#include "syntax_tree.h"

class driver {
public:
    driver();
    virtual ~driver();

    FFlexLexer lexer;
    std::ifstream instream;
    std::string file;
    CompUnit* root = nullptr;

    // Parses the file at path `f` and returns the tree, or null after a
    // syntax error or when the file cannot be read (both reported on stderr).
    CompUnit* parse(const std::string& f);

    // Reads `instream` to its end and returns the text with its timing
    // statements rewritten (see rewrite).
    std::string preprocess();

    // The rewriting itself: every space-separated piece "starttime();" or
    // "stoptime();" on line N becomes "_sysy_starttime(N); " or
    // "_sysy_stoptime(N); ", every other piece is followed by one space, and
    // every line ends with a newline.
    static std::string rewrite(std::string_view text);

    void scan_end();

    // Writes "<location>: <message>" on standard error.
    void error(const yy::location& l, const std::string& m);
    // Writes a message that has no location on standard error.
    void error(const std::string& m);

private:
    void io_error(const char* what, int error_number);
};

#endif
