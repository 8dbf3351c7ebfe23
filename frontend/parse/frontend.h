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
    // The file as written; every range in the tree and in the diagnostics
    // is an offset into its text. Null when the file could not be read.
    std::shared_ptr<const SourceFile> source;
    // Every message, in order: scanner messages (the parse goes on after
    // them), then at most one syntax error and its notes.
    std::vector<Diagnostic> diagnostics;
    // Characters of the rewritten text the scanner consumed.
    size_t characters_scanned = 0;

    // True when there is a tree and no message of severity error.
    bool ok() const;
};

// Parses the file at `path`.
ParseResult parse_file(const std::string& path);

// Parses `text`; `name` is the file name its diagnostics carry.
ParseResult parse_text(std::string text, const std::string& name = "<text>");

}  // namespace sysy

#endif
