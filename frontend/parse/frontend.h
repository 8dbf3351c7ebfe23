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
#include "source.h"
#include "syntax_tree.h"

namespace sysy {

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
    // The ranges of the file whose items the tree leaves out (an item with
    // an error in it, or tokens skipped between items), in order.
    std::vector<SourceRange> dropped;
    // Every name spelled inside them: what the left-out items may have
    // declared. A check that finds a name undeclared says nothing when the
    // name is here.
    std::vector<std::string> dropped_names;
    // The file as written; every range in the tree and in the diagnostics
    // is an offset into its text. Null when the file could not be read.
    std::shared_ptr<const SourceFile> source;
    // Every message, in order of place: scanner messages and syntax errors
    // (the parse goes on after both), each error followed by its notes.
    std::vector<Diagnostic> diagnostics;
    // Characters of the rewritten text the scanner consumed.
    size_t characters_scanned = 0;

    // True when there is a complete tree and no message of severity error.
    bool ok() const;
};

struct ParseOptions {
    // Go on after a syntax error (else: stop at the first, no tree).
    bool recover = true;
    // Syntax errors reported at most, as clang's -ferror-limit (0: no bound).
    unsigned error_limit = 20;
};

// Parses the file at `path`.
ParseResult parse_file(const std::string& path);
ParseResult parse_file(const std::string& path, const ParseOptions& options);

// Parses `text`; `name` is the file name its diagnostics carry.
ParseResult parse_text(std::string text, const std::string& name = "<text>");
ParseResult parse_text(std::string text, const std::string& name, const ParseOptions& options);

}  // namespace sysy

#endif
