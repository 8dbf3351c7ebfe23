// The front end for a later stage: parse a file or a text, get the tree,
// its source and the diagnostics as values. Nothing is written to the
// process's streams, and nothing here needs Flex's or Bison's headers.
//
//   sysy::ParseResult result = sysy::parse_file("prog.sy");
//   for (const sysy::Diagnostic& d : result.diagnostics) { ... }
//   if (result.tree) result.tree->accept(my_visitor);
#ifndef SYSY_FRONTEND_H
#define SYSY_FRONTEND_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "diagnostics_engine.h"
#include "source.h"
#include "syntax_tree.h"

namespace sysy {

struct ParseOptions {
    // How many errors `diagnostics` keeps (0: every one); past it they are
    // counted, and a last note of kind too_many_errors says how many more
    // there were. 20, as clang's -ferror-limit.
    size_t error_limit = DiagnosticsEngine::default_error_limit;
    // Also handed each message as it is reported (not owned): a
    // HumanConsumer, a JsonLinesConsumer, an EstablishedConsumer
    // (diagnostic_format.h), a language server's own.
    std::vector<DiagnosticConsumer*> consumers;
    // Go on after a syntax error: report the next independent ones and keep
    // the tree of what parsed (ParseResult::recovered). Off: stop at the
    // first, as the program without options does.
    bool recover = true;
};

struct ParseResult {
    // The tree, or null after a syntax error or when the file could not be
    // read. Releasing it is a loop, however deep the tree.
    std::unique_ptr<CompUnit> tree;
    // After syntax errors (with ParseOptions::recover): the tree of what
    // parsed, the broken items left out, or null when nothing could be
    // kept. An editor shows it; a later stage wants `tree`.
    std::unique_ptr<CompUnit> recovered;
    // False after a syntax error: `tree` is null, and `recovered` lacks
    // the items of `dropped`.
    bool complete = true;
    // The ranges of the file whose items `recovered` leaves out (an item
    // with an error in it, or tokens skipped between items), in order.
    std::vector<SourceRange> dropped;
    // Every name spelled inside them: what the left-out items may have
    // declared. A check that finds a name undeclared says nothing when the
    // name is here.
    std::vector<std::string> dropped_names;
    // The file as written; every range in the tree and in the diagnostics
    // is an offset into its text. Null when the file could not be read.
    std::shared_ptr<const SourceFile> source;
    // Every message, in order of place: scanner messages and syntax errors
    // (the parse goes on after both, with ParseOptions::recover), each with
    // its notes inside it; bounded by the error limit (ParseOptions).
    std::vector<Diagnostic> diagnostics;
    // Characters of the rewritten text the scanner consumed.
    size_t characters_scanned = 0;

    // Every error reported, kept or not, and every warning.
    size_t error_count = 0;
    size_t warning_count = 0;

    // True when there is a tree and no message of severity error (warnings
    // and notes do not count).
    bool ok() const;
};

// Parses the file at `path`.
ParseResult parse_file(const std::string& path, const ParseOptions& options = {});

// Parses what an open file descriptor gives until its end (0: standard
// input); `name` is the file name its diagnostics carry.
ParseResult parse_descriptor(int fd, const std::string& name = "<stdin>", const ParseOptions& options = {});

// Parses `text`; `name` is the file name its diagnostics carry.
ParseResult parse_text(std::string text, const std::string& name = "<text>", const ParseOptions& options = {});

}  // namespace sysy

#endif
