// The other views of the tree, beside the outline: each format is one file
// that walks the tree through the class list in nodes.def.
#ifndef SYSY_EMIT_H
#define SYSY_EMIT_H

#include <string>
#include <vector>

#include "diagnostic.h"
#include "source.h"
#include "syntax_tree.h"

class OutputBuffer;
namespace sysy {
class SemanticModel;
}

// One file as a format writer sees it.
struct ParsedFile {
    CompUnit* tree = nullptr;                // null after a failed parse
    const sysy::SourceFile* source = nullptr;  // null when the file could not be read
    const std::vector<sysy::Diagnostic>* diagnostics = nullptr;
    std::string name;  // as messages call it
    // The analysed program's facts: with it the JSON gives each expression
    // its "type" and "value", each ConstDef and global VarDef its "initial",
    // each LVal and call its "declaration".
    const sysy::SemanticModel* model = nullptr;
};

struct EmitOptions {
    // Show a node that only wraps a single child of another class as that
    // child (Exp > AddExp > MulExp > UnaryExp > PrimaryExp > Number reads
    // as the Number).
    bool fold = false;
};

// One JSON document for the file.
void write_json(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out);
// One Graphviz graph for the file.
void write_dot(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out);
// One self-contained HTML page for the file.
void write_html(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out);

#endif
