// Hover: what a name is (its declaration, type, a constant's value, a
// function's signature, what a runtime function does), or an expression's
// type and value.
#include "answers.h"
#include "node_lookup.h"

namespace sysy::server {

namespace {

const char* base_name(BaseType base) {
    switch (base) {
    case BaseType::Int: return "int";
    case BaseType::Float: return "float";
    case BaseType::Void: return "void";
    case BaseType::String: return "string";
    }
    // Reached only by a value that the switch does not list.
    return "int";
}

// `int a[2][3]`, `float b[][4]`: a declaration as SysY writes it.
std::string declarator(const Type& type, const std::string& name) {
    std::string text = std::string(base_name(type.base)) + " " + name;
    // The first dimension of an open array still has its entry in `dims`, but prints as empty
    // brackets whatever number is stored there. With two entries, the second being 4, and
    // `open_first` set, `b` becomes `b[][4]`.
    for (size_t i = 0; i < type.dims.size(); ++i)
        text += i == 0 && type.open_first ? std::string("[]") : "[" + std::to_string(type.dims[i]) + "]";
    return text;
}

// Builds the one-line form of a function from its Signature. The timing functions leave early,
// because their parameter is not something the programmer writes: `_sysy_starttime` loses its
// six-character prefix and shows empty parentheses.
std::string signature_of(const Symbol& symbol) {
    const Signature& s = symbol.signature;
    // The timing functions as the program writes them: starttime(), whose
    // line the front end passes itself.
    if (symbol.kind == SymbolKind::RuntimeFunction && symbol.name.compare(0, 6, "_sysy_") == 0)
        return std::string(base_name(s.result)) + " " + symbol.name.substr(6) + "()";
    std::string text = std::string(base_name(s.result)) + " " + symbol.name + "(";
    for (size_t i = 0; i < s.parameters.size(); ++i) {
        if (i) text += ", ";
        if (s.parameters[i].is_string()) {
            text += "<format>";  // putf's string literal
            continue;
        }
        // There may be fewer parameter names than parameters. The index check keeps the lookup in
        // bounds, and a parameter without a name shows its type and dimensions alone.
        text += declarator(s.parameters[i], i < s.parameter_names.size() ? s.parameter_names[i] : "");
    }
    if (s.variadic) text += ", ...";
    return text + ")";
}

// The initial values, as far as a line can show them.
std::string values(const sysy::InitialValues& initial) {
    // Keeps the hover to a readable length for large arrays. The number in parentheses is the full
    // size, not what was left out: 20 values print as the first 16, then `, ... (20 values)`.
    constexpr size_t shown = 16;
    std::string text = "{";
    for (size_t i = 0; i < initial.size() && i < shown; ++i) text += (i ? ", " : "") + initial.at(i).text();
    if (initial.size() > shown) text += ", ... (" + std::to_string(initial.size()) + " values)";
    return text + "}";
}

struct Runtime {
    const char* name;
    const char* description;
};
// write_hover compares these names with the symbol's own name, prefix included, so the timing
// functions have an entry under each of their two spellings. A runtime function without an entry
// still gets a hover, just without a description. The backticks in the descriptions also reach
// plain-text clients as they are.
const Runtime runtime[] = {
    {"getint", "Reads an integer from standard input and returns it."},
    {"getch", "Reads one character from standard input and returns its code."},
    {"getfloat", "Reads a floating-point number from standard input and returns it."},
    {"getarray", "Reads a count n, then n integers into `a`; returns n."},
    {"getfarray", "Reads a count n, then n floating-point numbers into `a`; returns n."},
    {"putint", "Writes the integer `a` to standard output."},
    {"putch", "Writes the character whose code is `a` to standard output."},
    {"putfloat", "Writes the floating-point number `a` to standard output."},
    {"putarray", "Writes the count `n`, a colon, then the first n integers of `a`, and a new line."},
    {"putfarray", "Writes the count `n`, a colon, then the first n floating-point numbers of `a`, and a new line."},
    {"putf", "Writes the format string with each `%d`, `%c` and `%f` replaced by the next argument, as C's printf."},
    {"_sysy_starttime", "Starts a timer (written `starttime()`); the line number is passed for the report."},
    {"_sysy_stoptime", "Stops the timer started last (written `stoptime()`); the times are reported at exit."},
    {"starttime", "Starts a timer; the line of the call is passed for the report."},
    {"stoptime", "Stops the timer started last; the times are reported at exit."},
};

// The phrase that opens the sentence under the declaration. write_hover appends the type and the
// initial value to it, so it carries no final punctuation.
const char* kind_words(const SemanticModel& model, const Symbol& symbol) {
    switch (symbol.kind) {
    case SymbolKind::Constant: return symbol.is_global() ? "global constant" : "local constant";
    case SymbolKind::Variable: return symbol.is_global() ? "global variable" : "local variable";
    case SymbolKind::Parameter: return "parameter";
    case SymbolKind::Function: return "function";
    case SymbolKind::RuntimeFunction: return "function of the runtime library";
    }
    (void)model;
    return "name";
}

// Collects the body of a hover in the form the client can show. Callers add code and sentences in
// display order, and the Markdown choice made at construction decides only whether code gets a
// fence.
class Text {
public:
    explicit Text(bool markdown) : markdown_(markdown) {}
    void code(const std::string& line) {
        text_ += markdown_ ? "```sysy\n" + line + "\n```\n" : line + "\n";
    }
    // What came before already ends in a newline, so the extra one makes an empty line. Markdown
    // needs it to start a new paragraph instead of joining two sentences.
    void line(const std::string& line) { text_ += (text_.empty() ? "" : "\n") + line + "\n"; }
    const std::string& text() const { return text_; }

private:
    bool markdown_;
    std::string text_;
};

}  // namespace

// Tries a named symbol first, then the expression around a number or operator. Nothing is written
// to `out` until the outcome is known, so each path gives exactly one JSON value: null or the
// complete hover object.
void write_hover(const Analysis& analysis, Position position, const ClientOptions& client, JsonWriter& out) {
    uint32_t offset = analysis.lines->offset(position, client.encoding);
    Text text(client.markdown_hover);
    SourceRange range{offset, offset};
    // A symbol comes back only when the analysis has a model, which is why the model is
    // dereferenced below without a check. The call also sets `range` to the name's occurrence.
    if (const Symbol* symbol = symbol_under(analysis, position, client, &range)) {
        const SemanticModel& model = *analysis.model;
        if (symbol->is_function()) {
            text.code(signature_of(*symbol));
        } else {
            std::string line = (symbol->kind == SymbolKind::Constant ? "const " : "") + declarator(symbol->type, symbol->name);
            // A constant's value belongs to its declaration, so it goes in the code line. A scalar
            // keeps its single value at index 0 of the same container that arrays use.
            if (symbol->kind == SymbolKind::Constant && symbol->has_initial)
                line += " = " + (symbol->type.is_array() ? values(symbol->initial_values) : symbol->initial_values.at(0).text());
            text.code(line);
        }
        std::string about = kind_words(model, *symbol);
        if (!symbol->is_function()) about += ", of type `" + symbol->type.spelling() + "`";
        // Only global variables get this. The value is worded as the initial one because
        // assignments may change it later, and constants have already shown theirs above.
        if (symbol->kind == SymbolKind::Variable && symbol->is_global() && symbol->has_initial)
            about += ", initially " + (symbol->type.is_array() ? values(symbol->initial_values) : symbol->initial_values.at(0).text());
        text.line(about);
        if (symbol->kind == SymbolKind::RuntimeFunction)
            for (const Runtime& r : runtime)
                if (symbol->name == r.name) text.line(r.description);
    } else if (analysis.model && analysis.tree()) {
        // A literal or an operator: the type and value of the expression it makes.
        const Word* word = analysis.word_at(offset);
        // Names without a symbol, keywords, brackets, comments and blanks end here with null.
        if (!word || (word->kind != WordKind::number && word->kind != WordKind::op)) {
            out.Null();
            return;
        }
        const Type* type = nullptr;
        std::optional<ConstantValue> value;
        // The lookup uses the word's start, not the cursor, since word_at also accepts a cursor
        // just after a number: in `12` at the start of a text, offset 2 becomes 0. Each node with
        // a type replaces the one before, so the last in the order of nodes_at decides, and type,
        // value and range stay from the same node.
        for (TreeNode* node : nodes_at(*analysis.tree(), word->begin)) {
            if (const Type* t = analysis.model->type_of(*node)) {
                type = t;
                value = analysis.model->value_of(*node);
                range = node->range;
            }
        }
        if (!type) {
            out.Null();
            return;
        }
        // Long expressions are cut to their first 80 bytes in the text, while the range sent to
        // the client still covers the whole expression. A cut may fall inside a multi-byte
        // character; write_string then puts U+FFFD for the broken bytes.
        text.code(std::string(analysis.text().substr(range.begin, std::min<uint32_t>(range.end - range.begin, 80))));
        text.line("of type `" + type->spelling() + "`" + (value ? ", value " + value->text() : ""));
    } else {
        out.Null();
        return;
    }
    out.StartObject();
    out.Key("contents");
    out.StartObject();
    out.Key("kind");
    out.String(client.markdown_hover ? "markdown" : "plaintext");
    out.Key("value");
    // The body can hold raw bytes of the program, so it goes through write_string and not straight
    // to the JSON writer.
    write_string(out, text.text());
    out.EndObject();
    out.Key("range");
    write_range(out, analysis.lines->position(range.begin, client.encoding),
                analysis.lines->position(range.end, client.encoding));
    out.EndObject();
}

// Gives code outside this file's unnamed namespace the same wording as the hover.
std::string signature_text(const Symbol& symbol) { return signature_of(symbol); }
// Unlike the hover's code line, this leaves out a constant's value.
std::string declaration_text(const Symbol& symbol) {
    return symbol.is_function() ? signature_of(symbol)
                                : (symbol.kind == SymbolKind::Constant ? "const " : "") + declarator(symbol.type, symbol.name);
}

}  // namespace sysy::server
