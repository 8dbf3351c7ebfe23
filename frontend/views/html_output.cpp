// --emit=html: one self-contained page (no network, nothing outside it):
// the source with line numbers beside the tree. Clicking a node marks its
// text and scrolls to it; clicking in the source selects the innermost node
// there; diagnostics are marked where they are, with their messages. The
// page's script and style are frontend/views/page/view.js and view.css, after
// the tree's tree.js and tree.css, built in.
//
// The data is one JSON object in a <script type="application/json">
// element, every '<' in it written \u003c: the file's name, the class and
// member names, the diagnostics, the source text and the tree, flat in
// pre-order (see tree.js), written as the tree is walked. Positions in it
// count the characters of the text as the page has it (UTF-16 units), not
// bytes. The page draws only the source lines in view and the tree rows
// whose parents are open, so that a program of megabytes stays usable.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "deep_stack.h"
#include "diagnostic_format.h"
#include "emit.h"
#include "tree_writer.h"

extern const char sysy_page_style[];
extern const char sysy_page_script[];

namespace {

using namespace tree_view;

// Byte offsets to offsets in the text as the page reads it from the JSON
// string: a well-formed UTF-8 sequence is one character (two UTF-16 units
// past U+FFFF), any other byte one (json_string writes it as \u00XX).
class Units {
public:
    explicit Units(std::string_view text) : size_(static_cast<uint32_t>(text.size())) {
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = data + text.size();
        bool ascii = true;
        for (const auto* at = data; at < end && ascii; ++at) ascii = *at < 0x80;
        if (ascii) return;
        map_.resize(text.size() + 1);
        uint32_t units = 0;
        for (const auto* at = data; at < end;) {
            size_t n = utf8_sequence(at, end);
            size_t step = n ? n : 1;
            for (size_t i = 0; i < step; ++i) map_[static_cast<size_t>(at - data) + i] = units;
            units += n == 4 ? 2 : 1;
            at += step;
        }
        map_[text.size()] = units;
    }
    uint32_t operator()(uint32_t offset) const {
        offset = std::min(offset, size_);
        return map_.empty() ? offset : map_[offset];
    }

private:
    uint32_t size_;
    std::vector<uint32_t> map_;  // empty for a text of ASCII only
};

// Every member name of every class, once each, in the order of nodes.def.
class MemberNames {
public:
    MemberNames() {
#define SYSY_HTML_NAME(Type, member) add(#member);
#define SYSY_HTML_CLASS(Name) SYSY_NODE_MEMBERS(Name, SYSY_HTML_NAME, SYSY_HTML_NAME, SYSY_HTML_NAME)
        SYSY_NODE_CLASSES(SYSY_HTML_CLASS)
#undef SYSY_HTML_CLASS
#undef SYSY_HTML_NAME
    }
    const std::vector<std::string_view>& all() const { return names_; }
    int index(const char* name) {
        auto known = by_address_.find(name);
        if (known != by_address_.end()) return known->second;
        int found = 0;
        while (names_[static_cast<size_t>(found)] != name) ++found;
        by_address_.emplace(name, found);
        return found;
    }

private:
    std::vector<std::string_view> names_;
    std::unordered_map<const char*, int> by_address_;
    void add(std::string_view name) {
        for (std::string_view known : names_)
            if (known == name) return;
        names_.push_back(name);
    }
};

class HtmlWriter final : public TreeWriter<HtmlWriter> {
public:
    HtmlWriter(Sink& sink, const Units& units, MemberNames& names, const EmitOptions& options)
        : TreeWriter(options), sink_(sink), units_(units), names_(names) {}

    template <class N> void write(N& node) {
        if (!first_) sink_.put(',');
        first_ = false;
        sink_.put_uint(static_cast<uint64_t>(N::class_kind));
        sink_.put(',');
        sink_.put_int(member_);
        sink_.put(',');
        sink_.put_uint(units_(node.range.begin));
        sink_.put(',');
        sink_.put_uint(units_(node.range.end));
        sink_.put(',');
        sink_.put_uint(child_count(node));
        sink_.put(',');
        std::string value = value_text(node);
        if (value.empty()) sink_.put('0');
        else json_string(sink_, value, true);
        sink_.put(',');
        if (folded().empty()) {
            sink_.put('0');
        } else {
            sink_.put('[');
            for (size_t i = 0; i < folded().size(); ++i) {
                if (i) sink_.put(',');
                sink_.put_uint(static_cast<uint64_t>(folded()[i]));
            }
            sink_.put(']');
        }
        if (has_fields()) {
            // An eighth entry: the caller's fields as an object, 0 for none.
            sink_.put(',');
            bool open = false;
            extra_fields(node, [&](const char* name, std::string_view text, bool quoted) {
                sink_.put(open ? ',' : '{');
                open = true;
                json_string(sink_, name, true);
                sink_.put(':');
                if (quoted) json_string(sink_, text, true);
                else sink_.put(text);
            });
            sink_.put(open ? '}' : '0');
        }
        each_child(node, [&](const Child& child) {
            member_ = 2L * names_.index(child.member) + (child.element ? 1 : 0);
            walk(*child.node);
        });
    }

private:
    Sink& sink_;
    const Units& units_;
    MemberNames& names_;
    bool first_ = true;
    long member_ = -1;  // how the next node written is held by its parent
};

void page_start(Sink& sink) {
    sink.put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"generator\" content=\"sysy-frontend --emit=html\">\n"
             "<title>sysy-frontend</title>\n<style>\n");
    sink.put(sysy_page_style);
    sink.put("</style>\n</head>\n<body>\n"
             "<header><h1 id=\"file\"></h1><span id=\"summary\"></span><ul id=\"diagnostics\"></ul></header>\n"
             "<main><div id=\"source\"><div id=\"lines\"></div></div><div id=\"tree\" tabindex=\"0\"></div></main>\n"
             "<script type=\"application/json\" id=\"sysy-data\">");
}

void page_end(Sink& sink) {
    sink.put("</script>\n<script>\n");
    sink.put(sysy_page_script);
    sink.put("</script>\n</body>\n</html>\n");
}

}  // namespace

void write_html(const ParsedFile& file, const EmitOptions& options, OutputBuffer& out) {
    Sink sink(out);
    page_start(sink);
    Units units(file.source ? std::string_view(file.source->text()) : std::string_view());
    MemberNames names;

    sink.put("{\"file\":");
    json_string(sink, file.name, true);
    sink.put(options.fold ? ",\"fold\":true,\"kinds\":[" : ",\"fold\":false,\"kinds\":[");
    for (int k = 0; k < node_kind_count; ++k) {
        if (k) sink.put(',');
        json_string(sink, node_kind_name(static_cast<NodeKind>(k)), true);
    }
    sink.put("],\"members\":[");
    for (size_t i = 0; i < names.all().size(); ++i) {
        if (i) sink.put(',');
        json_string(sink, names.all()[i], true);
    }
    sink.put("],\"diagnostics\":[");
    if (file.diagnostics) {
        sysy::JsonForm form;
        form.for_html = true;
        form.offset = [&](uint32_t offset) -> uint64_t { return units(offset); };
        std::string object;
        sysy::for_each_message(*file.diagnostics, [&](const sysy::Diagnostic& d) {
            if (!object.empty()) sink.put(',');
            object.clear();
            sysy::append_json(object, d, file.source, form);
            sink.put(object);
        });
    }
    sink.put("],\"source\":");
    if (file.source) json_string(sink, file.source->text(), true);
    else sink.put("null");
    // With the caller's fields, each node has eight entries (see tree.js).
    if (options.fields) sink.put(",\"stride\":8");
    sink.put(",\"tree\":");
    if (file.tree && file.source) {
        sink.put('[');
        HtmlWriter writer(sink, units, names, options);
        deep_stack::run_on_fresh_stack([&] { writer.walk(*file.tree); });
        sink.put(']');
    } else {
        sink.put("null");
    }
    sink.put('}');
    page_end(sink);
}
