// Document and workspace symbols: functions with their parameters and
// locals, global variables and constants, as the tree declares them.
#include <cctype>

#include "answers.h"
#include "recursive_visitor.h"

namespace sysy::server {

namespace {

// The protocol's SymbolKind.
enum : int { kind_function = 12, kind_variable = 13, kind_constant = 14 };

// One entry of the outline, in byte offsets until it is written out. Only functions get children:
// first their parameters, then what the body declares, in one flat list, so a variable in a nested
// block is still a direct child of its function.
struct OutlineSymbol {
    std::string name;
    int kind = kind_variable;
    std::string detail;
    SourceRange range, selection;
    std::vector<OutlineSymbol> children;
};

// A declaration without a type node reads as "int", and so does a type value outside the three
// cases, so callers need not check the handle first.
const char* type_name(const Handle<DefType>& type) {
    if (!type) return "int";
    switch (type->type) {
    case TYPE_INT: return "int";
    case TYPE_FLOAT: return "float";
    case TYPE_VOID: return "void";
    }
    return "int";
}

class SymbolCollector {
public:
    explicit SymbolCollector(const Analysis& analysis) : analysis_(analysis) {}

    // Builds the outline anew from the tree on each call. An analysis without a tree gives an
    // empty list, and null items are passed over, so a partly built tree still yields the symbols
    // it has.
    std::vector<OutlineSymbol> top_level() {
        std::vector<OutlineSymbol> symbols;
        const CompUnit* unit = analysis_.tree();
        if (!unit) return symbols;
        for (const auto& item : unit->declDefList) {
            if (!item) continue;
            // One declaration may add several symbols: "int a, b[2];" gives one for a and one for
            // b.
            if (item->constDecl) constants(*item->constDecl, symbols);
            if (item->varDecl) variables(*item->varDecl, symbols);
            if (item->funcDef) symbols.push_back(function(*item->funcDef));
        }
        return symbols;
    }

    // Serves both scopes: top_level passes the global list, Locals passes the children of the
    // function being walked.
    void constants(const ConstDecl& decl, std::vector<OutlineSymbol>& into) {
        for (const auto& def : decl.constDefList) {
            if (!def) continue;
            OutlineSymbol symbol = named(def->identifier, def->range, def->range.begin, kind_constant);
            // The name is left out of the detail, so "const int N[2] = ..." has the detail "const
            // int[2]".
            symbol.detail = std::string("const ") + type_name(decl.defType) + dimensions(def->constExpList);
            into.push_back(std::move(symbol));
        }
    }

    void variables(const VarDecl& decl, std::vector<OutlineSymbol>& into) {
        for (const auto& def : decl.varDefList) {
            if (!def) continue;
            OutlineSymbol symbol = named(def->identifier, def->range, def->range.begin, kind_variable);
            symbol.detail = type_name(decl.defType) + dimensions(def->constExpList);
            into.push_back(std::move(symbol));
        }
    }

private:
    const Analysis& analysis_;

    // The range of `name` where it stands at or after `from`.
    SourceRange name_range(const std::string& name, uint32_t from) const {
        // Passes over words that are not identifiers, such as punctuation or a type keyword. The
        // pointer may reach one past the last word, so the end is tested before each dereference,
        // here and in the check below.
        const Word* word = analysis_.word_from(from);
        while (word && word != analysis_.words.data() + analysis_.words.size() && word->kind != WordKind::identifier)
            ++word;
        // Only the first identifier found is compared. If it is not the name, or no identifier is
        // left, the result is an empty range at the starting offset.
        if (word && word != analysis_.words.data() + analysis_.words.size() && analysis_.text_of(*word) == name)
            return {word->begin, word->end};
        return {from, from};
    }

    // Fills all but the detail and the children. The search for the name starts at name_from,
    // which for functions and parameters lies behind the type rather than at the start of the
    // range.
    OutlineSymbol named(const std::string& name, SourceRange range, uint32_t name_from, int kind) const {
        OutlineSymbol symbol;
        symbol.name = name;
        symbol.kind = kind;
        symbol.range = range;
        symbol.selection = name_range(name, name_from);
        return symbol;
    }

    // Copies each dimension as it is written in the source, without evaluating it: a[N + 1][4]
    // gives "[N + 1][4]". The ranges are half-open, so end minus begin is the length. Null
    // dimensions leave no brackets.
    template <class Dimension> std::string dimensions(const HandleList<Dimension>& list) const {
        std::string text;
        for (const auto& dimension : list)
            if (dimension) text += "[" + std::string(analysis_.text().substr(dimension->range.begin, dimension->range.end - dimension->range.begin)) + "]";
        return text;
    }

    // The first dimension of an array parameter is written empty and the ones in expList follow:
    // an expList holding only 3 gives "int[][3]".
    std::string parameter_type(const FuncFParam& param) const {
        std::string type = type_name(param.defType);
        if (param.isArray) type += "[]" + dimensions(param.expList);
        return type;
    }

    // The declarations of a function's body, however deeply its blocks nest.
    class Locals : public RecursiveVisitor {
    public:
        // Keeps references only, so the collector and the target list must outlive the walk.
        Locals(SymbolCollector& collector, std::vector<OutlineSymbol>& into) : collector_(collector), into_(into) {}
        void visitConstDecl(::ConstDecl& decl) override { collector_.constants(decl, into_); }
        void visitVarDecl(::VarDecl& decl) override { collector_.variables(decl, into_); }
        // No declaration stands inside an expression.
        void visitExp(::Exp&) override {}
        // Conditions are cut off for the same reason as expressions, which keeps the walk to
        // blocks, statements and declarations.
        void visitCond(::Cond&) override {}

    private:
        SymbolCollector& collector_;
        std::vector<OutlineSymbol>& into_;
    };

    // Builds the symbol of a function with its signature as the detail: a function taking an int
    // and a float array and returning int gets "int (int, float[])".
    OutlineSymbol function(const FuncDef& def) {
        // The search for the function's name begins behind its return type, or at the start of the
        // definition when there is no type node.
        uint32_t after_type = def.defType ? def.defType->range.end : def.range.begin;
        OutlineSymbol symbol = named(def.identifier, def.range, after_type, kind_function);
        std::string signature = std::string(type_name(def.defType)) + " (";
        if (def.funcFParams) {
            bool first = true;
            for (const auto& param : def.funcFParams->funcFParamList) {
                if (!param) continue;
                OutlineSymbol p = named(param->identifier, param->range,
                                 param->defType ? param->defType->range.end : param->range.begin, kind_variable);
                p.detail = parameter_type(*param);
                // The detail has to be read here, before p is moved into the children below.
                signature += (first ? "" : ", ") + p.detail;
                // Cleared only after a parameter has been written, so a skipped null parameter
                // leaves no stray comma.
                first = false;
                symbol.children.push_back(std::move(p));
            }
        }
        symbol.detail = signature + ")";
        if (def.block) {
            // Appends to the list that already holds the parameters, which therefore come first.
            Locals locals(*this, symbol.children);
            locals.walk(*def.block);
        }
        return symbol;
    }
};

// Writes the nested form and calls itself for the children. Offsets become line and column only
// here, because the column depends on the encoding the client uses.
void write_document_symbol(JsonWriter& out, const Analysis& analysis, const OutlineSymbol& symbol, Encoding encoding) {
    const LineIndex& lines = *analysis.lines;
    out.StartObject();
    out.Key("name");
    // The protocol does not allow an empty name in this form, so a symbol without one gets a
    // placeholder.
    write_string(out, symbol.name.empty() ? std::string("(anonymous)") : symbol.name);
    out.Key("detail");
    write_string(out, symbol.detail);
    out.Key("kind");
    out.Int(symbol.kind);
    out.Key("range");
    write_range(out, lines.position(symbol.range.begin, encoding), lines.position(symbol.range.end, encoding));
    out.Key("selectionRange");
    write_range(out, lines.position(symbol.selection.begin, encoding), lines.position(symbol.selection.end, encoding));
    // The protocol makes this member optional, so it is left out when there is nothing to list.
    if (!symbol.children.empty()) {
        out.Key("children");
        out.StartArray();
        for (const OutlineSymbol& child : symbol.children) write_document_symbol(out, analysis, child, encoding);
        out.EndArray();
    }
    out.EndObject();
}

// Writes the flat form, where nesting survives only as the container's name. The container is null
// for a top-level symbol. The location covers the selection, so a client jumps to the name and not
// to the start of the declaration.
void write_symbol_information(JsonWriter& out, const Analysis& analysis, const OutlineSymbol& symbol,
                              const std::string* container, Encoding encoding) {
    const LineIndex& lines = *analysis.lines;
    out.StartObject();
    out.Key("name");
    write_string(out, symbol.name);
    out.Key("kind");
    out.Int(symbol.kind);
    out.Key("location");
    write_location(out, analysis.uri, lines.position(symbol.selection.begin, encoding),
                   lines.position(symbol.selection.end, encoding));
    if (container) {
        out.Key("containerName");
        write_string(out, *container);
    }
    out.EndObject();
}

// Tests whether the letters of the query occur in the name in that order, ignoring case and with
// gaps allowed: "gmx" matches "GetMax", "xg" does not. An empty query matches every name.
bool matches(std::string_view name, std::string_view query) {
    size_t at = 0;
    // The casts are needed because tolower is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (char c : name)
        if (at < query.size() && std::tolower(static_cast<unsigned char>(c)) == std::tolower(static_cast<unsigned char>(query[at])))
            ++at;
    return at == query.size();
}

}  // namespace

// Answers with nested symbols if the client can show them, else with a flat list in which each
// function is followed by its parameters and locals.
void write_document_symbols(const Analysis& analysis, const ClientOptions& client, JsonWriter& out) {
    SymbolCollector collector(analysis);
    std::vector<OutlineSymbol> symbols = collector.top_level();
    out.StartArray();
    for (const OutlineSymbol& symbol : symbols) {
        if (client.hierarchical_symbols) {
            write_document_symbol(out, analysis, symbol, client.encoding);
        } else {
            write_symbol_information(out, analysis, symbol, nullptr, client.encoding);
            // One level is enough, since children have no children of their own.
            for (const OutlineSymbol& child : symbol.children)
                write_symbol_information(out, analysis, child, &symbol.name, client.encoding);
        }
    }
    out.EndArray();
}

// Searches all the given analyses and writes the matches in the order it meets them, without
// ranking. The limit counts over all documents together, not per document.
void write_workspace_symbols(const std::vector<const Analysis*>& analyses, std::string_view query, size_t limit,
                             const ClientOptions& client, JsonWriter& out) {
    out.StartArray();
    size_t written = 0;
    for (const Analysis* analysis : analyses) {
        SymbolCollector collector(*analysis);
        // The loop keeps the returned list alive until it ends, so the pointer to symbol.name
        // passed below stays valid.
        for (const OutlineSymbol& symbol : collector.top_level()) {
            if (written < limit && matches(symbol.name, query)) {
                write_symbol_information(out, *analysis, symbol, nullptr, client.encoding);
                ++written;
            }
            // Children are tested even when the function's own name does not match, so a local can
            // be found by its name alone.
            for (const OutlineSymbol& child : symbol.children) {
                if (written < limit && matches(child.name, query)) {
                    write_symbol_information(out, *analysis, child, &symbol.name, client.encoding);
                    ++written;
                }
            }
        }
    }
    out.EndArray();
}

}  // namespace sysy::server
