// Semantic tokens, the whole document: keywords, numbers, strings, comments,
// operators and names, relative to the token before, each token on one line.
#include "answers.h"

namespace sysy::server {

namespace {

// The legend, in the order its indices name.
const char* const token_types[] = {"keyword", "number", "string", "comment", "operator", "function", "parameter", "variable"};
// The order must follow token_types, since the number sent to the client is an index into that
// list: t_variable is 7, and the eighth name is "variable". A new type goes at the same place in
// both.
enum TokenType : uint32_t { t_keyword, t_number, t_string, t_comment, t_operator, t_function, t_parameter, t_variable };
const char* const token_modifiers[] = {"declaration", "readonly", "defaultLibrary"};

// Bit i stands for entry i of token_modifiers, so the values are powers of two that can be joined:
// the declaration of a constant carries 1 | 2 = 3.
enum TokenModifier : uint32_t { m_declaration = 1, m_readonly = 2, m_default_library = 4 };


// A name by the symbol it stands for.
void name_type(const Symbol& symbol, bool declaration, uint32_t& type, uint32_t& modifiers) {
    // Each kind sets the type, while modifiers are only added to, so the caller must have cleared
    // them first, as type_of does.
    switch (symbol.kind) {
    case SymbolKind::Function: type = t_function; break;
    case SymbolKind::RuntimeFunction:
        type = t_function;
        modifiers |= m_default_library;
        break;
    case SymbolKind::Parameter: type = t_parameter; break;
    case SymbolKind::Constant:
        type = t_variable;
        modifiers |= m_readonly;
        break;
    case SymbolKind::Variable: type = t_variable; break;
    }
    if (declaration) modifiers |= m_declaration;
}

// The names the model knows, walked beside the words in order.
class Names {
public:
    // The model may be absent; at() then answers null for every name, and type_of falls back on
    // the text alone.
    explicit Names(const Analysis& analysis) : model_(analysis.model.get()) {}
    const Occurrence* at(uint32_t begin) {
        if (!model_) return nullptr;
        const auto& all = model_->occurrences();
        while (next_ < all.size() && all[next_].range.begin < begin) ++next_;
        // The walk only goes forward, so calls must come with begin never decreasing. An
        // occurrence without a symbol counts as unknown, and next_ stays on a match, so asking
        // again for the same offset gives the same answer.
        return next_ < all.size() && all[next_].range.begin == begin && all[next_].symbol != no_id ? &all[next_] : nullptr;
    }
    const SemanticModel* model() const { return model_; }

private:
    const SemanticModel* model_;
    size_t next_ = 0;
};

// False means the word gets no token, as for punctuation. Identifiers must be asked about in text
// order, because names moves forward with them.
bool type_of(const Analysis& analysis, size_t index, Names& names, uint32_t& type, uint32_t& modifiers) {
    const Word& word = analysis.words[index];
    modifiers = 0;
    switch (word.kind) {
    case WordKind::keyword: type = t_keyword; return true;
    case WordKind::number: type = t_number; return true;
    case WordKind::string: type = t_string; return true;
    case WordKind::comment: type = t_comment; return true;
    case WordKind::op: type = t_operator; return true;
    case WordKind::identifier: {
        if (const Occurrence* o = names.at(word.begin)) {
            name_type(names.model()->symbol(o->symbol), o->is_declaration, type, modifiers);
            return true;
        }
        // A name the model does not know: before "(" it is a function's, as
        // the language has no other calls.
        size_t next = index + 1;
        while (next < analysis.words.size() && analysis.words[next].kind == WordKind::comment) ++next;
        bool call = next < analysis.words.size() && analysis.words[next].kind == WordKind::punctuation &&
                    analysis.text()[analysis.words[next].begin] == '(';
        type = call ? t_function : t_variable;
        return true;
    }
    case WordKind::punctuation:
    case WordKind::other: break;
    }
    return false;
}

}  // namespace

// The client reads the numbers of write_semantic_tokens through these two lists, which initialize
// sends once.
void write_semantic_token_legend(JsonWriter& out) {
    out.StartObject();
    out.Key("tokenTypes");
    out.StartArray();
    for (const char* type : token_types) out.String(type);
    out.EndArray();
    out.Key("tokenModifiers");
    out.StartArray();
    for (const char* modifier : token_modifiers) out.String(modifier);
    out.EndArray();
    out.EndObject();
}

// The cursor is asked for the begin and then the end of each word in turn, which relies on the
// words being in order and not overlapping.
void write_semantic_tokens(const Analysis& analysis, const ClientOptions& client, JsonWriter& out) {
    const LineIndex& lines = *analysis.lines;
    PositionCursor cursor(lines, client.encoding);
    out.StartObject();
    out.Key("data");
    out.StartArray();
    Position last{0, 0};
    auto emit = [&](Position start, uint32_t length, uint32_t type, uint32_t modifiers) {
        if (length == 0) return;
        out.Uint(start.line - last.line);
        out.Uint(start.line == last.line ? start.character - last.character : start.character);
        out.Uint(length);
        out.Uint(type);
        out.Uint(modifiers);
        last = start;
    };
    Names names(analysis);
    for (size_t i = 0; i < analysis.words.size(); ++i) {
        uint32_t type = 0, modifiers = 0;
        if (!type_of(analysis, i, names, type, modifiers)) continue;
        const Word& word = analysis.words[i];
        Position start = cursor.at(word.begin);
        Position end = cursor.at(word.end);
        // A comment or a string over several lines: one token per line.
        for (uint32_t line = start.line; line < end.line; ++line) {
            Position from = line == start.line ? start : Position{line, 0};
            // The index is used here and not the cursor, which already stands at the word's end
            // and cannot go back.
            Position line_end = lines.position(lines.line_end(line), client.encoding);
            emit(from, line_end.character - from.character, type, modifiers);
        }
        // What is left is the piece on the word's last line, or the whole word if it has just one.
        Position from = start.line == end.line ? start : Position{end.line, 0};
        emit(from, end.character - from.character, type, modifiers);
    }
    out.EndArray();
    out.EndObject();
}

}  // namespace sysy::server
