// --emit=json: one document per file, written as the tree is walked.
//
//   {"version":1,"file":"a.sy","fold":false,"diagnostics":[...],"tree":NODE}
//
// NODE is {"kind":"FuncDef","begin":POS,"end":POS, then one entry per member
// in use under the member's own name}, POS {"line":1,"column":1,"offset":0}.
// Children are nodes, lists arrays of nodes, names and string literals
// strings, numbers numbers (a float as the shortest text that reads back as
// the same float; infinity and NaN, which JSON lacks, as the strings "inf",
// "-inf" and "nan"), types and operators by their spelling. Folded, a node
// that stands for the ones it replaced lists their classes, outermost
// first, in "folded". "tree" is null after a failed parse. The schema is
// docs/tree.schema.json.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "deep_stack.h"
#include "diagnostic_format.h"
#include "emit.h"
#include "parallel_outline.h"
#include "spelling.h"
#include "tree_writer.h"

namespace {

using namespace tree_view;

class JsonWriter final : public TreeWriter<JsonWriter> {
public:
    JsonWriter(Sink& sink, const sysy::SourceFile& source, const EmitOptions& options)
        : TreeWriter(options), sink_(sink), source_(source), begins_(source), ends_(source) {}

    template <class N> void write(N& node) {
        open(name_of<N>(), node.range);
        for_each_member(node, *this);
        if constexpr (std::is_same<N, UnaryExp>::value) {
            // The tree holds the literal as the parse reads it, after the
            // rewrite; the reader may want it as the file has it.
            if (!node.stringConst.empty()) {
                key("stringConstAsWritten");
                json_string(sink_, source_.text_of(node.range));
            }
        }
        fields_of(node);
        sink_.put('}');
    }

    // A program's frame alone, its items written apart: what write() writes
    // of a CompUnit up to its first item, and after its last.
    void open_items(CompUnit& unit) {
        open(name_of<CompUnit>(), unit.range);
        key("declDefList");
        sink_.put('[');
    }
    void close_items(CompUnit& unit) {
        sink_.put(']');
        fields_of(unit);
        sink_.put('}');
    }
    // One item of a program, as write() writes it in the program's list.
    void item(TreeNode& node, bool first) {
        if (!first) sink_.put(',');
        walk(node);
    }

    // The members, as for_each_member hands them over.
    template <class T> void child(const char* name, const Handle<T>& handle) {
        if (!handle) return;
        key(name);
        walk(*handle);
    }
    template <class T> void list(const char* name, const HandleList<T>& handles) {
        if (handles.empty()) return;
        key(name);
        sink_.put('[');
        bool first = true;
        for (const auto& handle : handles) {
            if (!first) sink_.put(',');
            first = false;
            walk(*handle);
        }
        sink_.put(']');
    }
    void value(const char* name, const std::string& text, bool in_use) {
        if (!in_use) return;
        key(name);
        json_string(sink_, text);
    }
    void value(const char* name, int number, bool in_use) {
        if (!in_use) return;
        key(name);
        sink_.put_int(number);
    }
    void value(const char* name, float number, bool in_use) {
        if (!in_use) return;
        key(name);
        char digits[32];
        size_t length = float_text(number, digits);
        if (std::isfinite(number)) {
            sink_.put(std::string_view(digits, length));
        } else {
            sink_.put('"');
            sink_.put(std::string_view(digits, length));
            sink_.put('"');
        }
    }
    void value(const char* name, bool flag, bool in_use) {
        if (!in_use) return;
        key(name);
        sink_.put(flag ? std::string_view("true") : std::string_view("false"));
    }
    template <class E> void value(const char* name, E word, bool in_use) {
        if (!in_use) return;
        key(name);
        sink_.put('"');
        sink_.put(spelling(word));  // none needs escaping
        sink_.put('"');
    }

private:
    Sink& sink_;
    const sysy::SourceFile& source_;
    PositionCursor begins_, ends_;

    // The caller's own fields of `node` (EmitOptions::fields).
    void fields_of(const TreeNode& node) {
        extra_fields(node, [&](const char* name, std::string_view text, bool quoted) {
            key(name);
            if (quoted) json_string(sink_, text);
            else sink_.put(text);
        });
    }

    // Inlined where the name is a literal, its length then known.
    __attribute__((always_inline)) void key(const char* name) {
        size_t length = std::strlen(name);
        char* o = sink_.buffer().room(length + 4);
        *o++ = ',';
        *o++ = '"';
        std::memcpy(o, name, length);
        o += length;
        *o++ = '"';
        *o++ = ':';
        sink_.buffer().commit(o);
    }

    // {"kind":"X","begin":{...},"end":{...} and the folded classes, in one
    // piece of the buffer.
    void open(const char* kind, SourceRange range) {
        size_t length = std::strlen(kind);
        char* o = sink_.buffer().room(length + 160);
        o = put(o, "{\"kind\":\"");
        std::memcpy(o, kind, length);
        o += length;
        o = position(put(o, "\",\"begin\":"), begins_(range.begin));
        o = position(put(o, ",\"end\":"), ends_(range.end));
        sink_.buffer().commit(o);
        if (folded().empty()) return;
        sink_.put(",\"folded\":[");
        for (size_t i = 0; i < folded().size(); ++i) {
            if (i) sink_.put(',');
            sink_.put('"');
            sink_.put(node_kind_name(folded()[i]));
            sink_.put('"');
        }
        sink_.put(']');
    }

    template <size_t N> static char* put(char* o, const char (&text)[N]) {
        std::memcpy(o, text, N - 1);
        return o + N - 1;
    }
    static char* number(char* o, uint32_t value) { return std::to_chars(o, o + 10, value).ptr; }
    static char* position(char* o, sysy::SourcePosition at) {
        o = number(put(o, "{\"line\":"), at.line);
        o = number(put(o, ",\"column\":"), at.column);
        o = number(put(o, ",\"offset\":"), at.offset);
        *o++ = '}';
        return o;
    }
};


}  // namespace

void write_json(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out) {
    Sink sink(out);
    sink.put("{\"version\":1,\"file\":");
    json_string(sink, file.name);
    sink.put(options.fold ? ",\"fold\":true" : ",\"fold\":false");
    sink.put(",\"diagnostics\":[");
    if (file.diagnostics) {
        // As --diagnostics=json writes them, without the file (the document
        // names it).
        std::string object;
        sysy::for_each_message(*file.diagnostics, [&](const sysy::Diagnostic& d) {
            if (!object.empty()) sink.put(',');
            object.clear();
            sysy::append_json(object, d, file.source);
            sink.put(object);
        });
    }
    sink.put("],\"tree\":");
    if (file.tree && file.source) {
        JsonWriter writer(sink, *file.source, options);
        CompUnit& unit = *file.tree;
        // A large program's items are written on several threads, each by a
        // writer of its own, as the outline's are.
        bool in_parallel = !(options.fold && wrapped_child(unit)) &&
                           parallel_outline::write_items(
                               unit, [&](OutputBuffer&) { writer.open_items(unit); },
                               [&](size_t i, OutputBuffer& block) {
                                   Sink part(block);
                                   JsonWriter item_writer(part, *file.source, options);
                                   item_writer.item(*unit.declDefList[i], i == 0);
                               },
                               [&](OutputBuffer&) { writer.close_items(unit); }, out);
        // On a stack of its own from the start, as the outline is.
        if (!in_parallel) deep_stack::run_on_fresh_stack([&] { writer.walk(*file.tree); });
    } else {
        sink.put("null");
    }
    sink.put("}\n");
}
