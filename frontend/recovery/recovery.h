// Going on after a syntax error. The parser that reports the first error is
// left exactly as it is; after it stopped, the whole token stream is run
// again through a simulation of the same LALR tables, and at each error the
// cheapest edit of the stream that lets the parse go on is chosen (insert,
// delete or replace one token a few tokens back, as Burke and Fisher repair;
// else skip to where the parse can go on). The edited stream is then parsed
// by the real parser, which builds the tree of what parsed.
#ifndef SYSY_RECOVERY_H
#define SYSY_RECOVERY_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "grammar_tables.h"
#include "source.h"

namespace recovery {

// One token of the stream: its symbol number and where it lies in the file
// as written.
struct Token {
    int kind = 0;
    uint32_t begin = 0, end = 0;
};

// A token of the repaired stream: one of the file's (`source` its index in
// the scanned stream) or one that recovery put in (`source` -1, an empty
// range where it stands).
struct Placed {
    int kind = 0;
    int32_t source = -1;
    uint32_t begin = 0, end = 0;
};

struct Options {
    // Scans a piece of text as the file's scanner would: its tokens' kinds,
    // false where the scanner found an error in it. Given, each fix-it is
    // checked by parsing the text with it applied, and dropped where it
    // does not mend; not given, fix-its are offered unchecked.
    std::function<bool(std::string_view text, std::vector<int>& kinds)> scan;
    // Errors reported at most (0: no bound); at the next one recovery stops
    // and the rest of the file is left out (the driver asks for more than
    // the engine shows, to count those it hides).
    unsigned error_limit = 20;
};

struct Result {
    // The repaired stream, ending with END, which the parser accepts; empty
    // when no repair was found (the file keeps no tree).
    std::vector<Placed> tokens;
    // The syntax errors to report, with their notes, in order of place, and
    // for each the offset of the token where the parse found it wrong.
    std::vector<sysy::Diagnostic> diagnostics;
    std::vector<uint32_t> found_at;
    // Parts of the file whose items the tree must leave out: what was
    // skipped or made up there is not the program's.
    std::vector<SourceRange> broken;
    // Where scanner messages are explained by an error (the '#' line of a
    // directive).
    std::vector<SourceRange> explained;
    // Text that recovery took out and no item of the tree holds; its names
    // are left out with the items.
    std::vector<SourceRange> left_out;
    // True when recovery stopped at the error limit.
    bool stopped = false;
};

// Runs recovery over `tokens` (the scanned stream, END last). `established`
// is the line the parser wrote for the first error, which its diagnostic
// keeps.
Result recover(const Tables& tables, const std::vector<Token>& tokens, const sysy::SourceFile& source,
               const std::string& established, const Options& options);

}  // namespace recovery

#endif
