// --emit=dot: the tree as a Graphviz graph, written as it is walked. One box
// per node, labelled with its class and, on a second line, its value (a
// name, a number, an operator, a type, a string literal); the nodes are
// numbered n0, n1, ... in the order they are written, the root first, each
// node before its children, the children in the order of their text. An
// edge to a single child is labelled with the member that holds it; an
// edge to an element of a list is not. A node's tooltip (shown by SVG
// viewers) gives its lines and columns and the classes folded into it.
// Diagnostics are notes beside the tree; a failed parse has only those.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "deep_stack.h"
#include "emit.h"
#include "tree_writer.h"

namespace {

using namespace tree_view;

// Writes `text` for a double-quoted DOT string, shown as it is: '"' and
// '\' escaped, '&' written as an entity (labels read entities), control
// characters as their visible pictures (U+2400...), so that a label stays
// on its line; a byte that begins no UTF-8 sequence as its Latin-1 reading,
// since Graphviz reads its input as UTF-8; U+FFFE and U+FFFF, the only
// characters left that XML does not allow (an SVG of them is not
// well-formed), as U+FFFD.
void dot_text(Sink& sink, std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    constexpr size_t chunk = 4096;
    while (at < end) {
        const unsigned char* stop = at + std::min<size_t>(static_cast<size_t>(end - at), chunk);
        char* o = sink.buffer().room(5 * static_cast<size_t>(stop - at) + 8);
        while (at < stop) {
            unsigned char c = *at;
            if (c == '"' || c == '\\') {
                *o++ = '\\';
                *o++ = static_cast<char>(c);
                ++at;
            } else if (c == '&') {
                std::memcpy(o, "&amp;", 5);
                o += 5;
                ++at;
            } else if (c < 0x20 || c == 0x7F) {
                *o++ = '\xE2';
                *o++ = '\x90';
                *o++ = static_cast<char>(c == 0x7F ? 0xA1 : 0x80 + c);
                ++at;
            } else if (c < 0x80) {
                *o++ = static_cast<char>(c);
                ++at;
            } else if (size_t n = utf8_sequence(at, end)) {
                std::memcpy(o, at, n);
                if (n == 3 && at[0] == 0xEF && at[1] == 0xBF && at[2] >= 0xBE) o[2] = '\xBD';
                o += n;
                at += n;
            } else {
                *o++ = static_cast<char>(c < 0xC0 ? 0xC2 : 0xC3);
                *o++ = static_cast<char>(c < 0xC0 ? c : c - 0x40);
                ++at;
            }
        }
        sink.buffer().commit(o);
    }
}

void quoted(Sink& sink, std::string_view text) {
    sink.put('"');
    dot_text(sink, text);
    sink.put('"');
}

class DotWriter final : public TreeWriter<DotWriter> {
public:
    DotWriter(Sink& sink, const sysy::SourceFile& source, const EmitOptions& options)
        : TreeWriter(options), sink_(sink), source_(source) {}

    template <class N> void write(N& node) {
        uint64_t id = next_id_++;
        std::string value = value_text(node);
        sink_.put("  n");
        sink_.put_uint(id);
        sink_.put(" [label=\"");
        sink_.put(name_of<N>());
        if (!value.empty()) {
            sink_.put("\\n");
            dot_text(sink_, value);
        }
        // The caller's fields: a line of the label each, "name: value".
        extra_fields(node, [&](const char* name, std::string_view text, bool) {
            sink_.put("\\n");
            dot_text(sink_, name);
            sink_.put(": ");
            dot_text(sink_, text);
        });
        sink_.put('"');
        if (!value.empty()) sink_.put(", fillcolor=\"#fff4d6\"");
        sink_.put(", tooltip=\"");
        tooltip(node.range);
        sink_.put("\"];\n");

        each_child(node, [&](const Child& child) {
            sink_.put("  n");
            sink_.put_uint(id);
            sink_.put(" -> n");
            sink_.put_uint(next_id_);  // the child, folded or not, is the next node written
            if (!child.element) {
                sink_.put(" [label=\"");
                sink_.put(child.member);
                sink_.put("\"]");
            }
            sink_.put(";\n");
            walk(*child.node);
        });
    }

private:
    Sink& sink_;
    const sysy::SourceFile& source_;
    uint64_t next_id_ = 0;

    void tooltip(SourceRange range) {
        sysy::SourcePosition begin = source_.position(range.begin), end = source_.position(range.end);
        sink_.put_uint(begin.line);
        sink_.put(':');
        sink_.put_uint(begin.column);
        sink_.put('-');
        sink_.put_uint(end.line);
        sink_.put(':');
        sink_.put_uint(end.column);
        if (folded().empty()) return;
        sink_.put(", folded:");
        for (NodeKind kind : folded()) {
            sink_.put(' ');
            sink_.put(node_kind_name(kind));
        }
    }
};

}  // namespace

void write_dot(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out) {
    Sink sink(out);
    sink.put("digraph tree {\n  graph [ordering=out, labelloc=t, fontname=\"Helvetica\", label=");
    quoted(sink, file.name);
    sink.put("];\n"
             "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#eef2f7\", fontname=\"Helvetica\", "
             "fontsize=11];\n"
             "  edge [fontname=\"Helvetica\", fontsize=9, color=\"#5b6770\", fontcolor=\"#5b6770\"];\n");
    if (file.diagnostics) {
        size_t number = 0;
        sysy::for_each_message(*file.diagnostics, [&](const sysy::Diagnostic& d) {
            std::string text;
            if (file.source && d.located) {
                sysy::SourcePosition at = file.source->position(d.range.begin);
                text = std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
            }
            text += sysy::severity_name(d.severity);
            text += ": ";
            text += d.message;
            sink.put("  d");
            sink.put_uint(number++);
            sink.put(" [shape=note, style=filled, fillcolor=\"#fde2e1\", color=\"#b42318\", label=");
            quoted(sink, text);
            sink.put("];\n");
        });
    }
    if (file.tree && file.source) {
        DotWriter writer(sink, *file.source, options);
        deep_stack::run_on_fresh_stack([&] { writer.walk(*file.tree); });
    }
    sink.put("}\n");
}
