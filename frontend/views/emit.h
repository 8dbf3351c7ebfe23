// The other views of the tree, beside the outline: each format is one file
// that walks the tree through the class list in nodes.def.
#ifndef SYSY_EMIT_H
#define SYSY_EMIT_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "source.h"
#include "syntax_tree.h"

class OutputBuffer;

// One file as a format writer sees it.
struct ParsedFile {
    CompUnit* tree = nullptr;                // null after a failed parse
    const sysy::SourceFile* source = nullptr;  // null when the file could not be read
    const std::vector<sysy::Diagnostic>* diagnostics = nullptr;
    std::string name;  // as messages call it
};

// Where a caller's extra fields of a node go (see EmitOptions::fields). A
// name is a C identifier and differs from the node's member names and from
// the view's own entries (kind, begin, end, folded, stringConstAsWritten).
class NodeFields {
public:
    virtual void text(const char* name, std::string_view value) = 0;
    virtual void integer(const char* name, int64_t value) = 0;
    virtual void real(const char* name, double value) = 0;
    virtual void flag(const char* name, bool value) = 0;
    // A JSON value given as its text, written as it is: a number in its
    // shortest form ("0.1" for a float), a list of numbers ("[1,2,0]").
    virtual void json(const char* name, std::string_view value) = 0;

protected:
    ~NodeFields() = default;
};

// Called once for each node a view shows (in a folded view, for the node
// that stays, not for those folded into it), after the node's own members.
using NodeFieldsHook = std::function<void(const TreeNode& node, NodeFields& fields)>;

struct EmitOptions {
    // Show a node that only wraps a single child of another class as that
    // child (Exp > AddExp > MulExp > UnaryExp > PrimaryExp > Number reads
    // as the Number).
    bool fold = false;
    // Fields of the caller's own for each node, from a table it keeps (a
    // semantic layer's types and constant values): JSON writes them as
    // entries of the node's object, after its members; the graph as lines
    // of the node's label; the page in the node's row and its tooltip.
    // Empty: none, and every view's bytes are as without it.
    NodeFieldsHook fields;
};

// One JSON document for the file.
void write_json(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out);
// One Graphviz graph for the file.
void write_dot(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out);
// One self-contained HTML page for the file.
void write_html(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out);

#endif
