// Completion (the names in scope with their kinds, the keywords, the
// runtime library's functions with their signatures) and signature help
// (the function of the call around the cursor, and which argument it is at).
#include "answers.h"

namespace sysy::server {

namespace {

// The protocol's CompletionItemKind.
int completion_kind(SymbolKind kind) {
    switch (kind) {
    case SymbolKind::Constant: return 21;
    case SymbolKind::Variable:
    case SymbolKind::Parameter: return 6;
    case SymbolKind::Function:
    case SymbolKind::RuntimeFunction: return 3;
    }
    return 6;
}

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

void write_completion(const Analysis& analysis, Position position, const ClientOptions& client, JsonWriter& out) {
    uint32_t offset = analysis.lines->offset(position, client.encoding);
    std::string_view text = analysis.text();
    // The part of a name already typed: the client filters by it too.
    uint32_t start = offset;
    while (start > 0 && name_char(text[start - 1])) --start;
    std::string_view typed = text.substr(start, offset - start);
    // Inside a comment or a string nothing is offered.
    if (const Word* word = analysis.word_at(offset > 0 ? offset - 1 : 0))
        if ((word->kind == WordKind::comment || word->kind == WordKind::string) && word->begin < offset &&
            (offset < word->end || (word->kind == WordKind::comment && text[word->begin + 1] == '/'))) {
            out.StartObject();
            out.Key("isIncomplete");
            out.Bool(false);
            out.Key("items");
            out.StartArray();
            out.EndArray();
            out.EndObject();
            return;
        }
    out.StartObject();
    out.Key("isIncomplete");
    out.Bool(false);
    out.Key("items");
    out.StartArray();
    auto begins_with = [&](std::string_view name) { return name.substr(0, typed.size()) == typed; };
    if (analysis.model) {
        for (const Symbol* symbol : analysis.model->visible_at(start)) {
            if (!begins_with(symbol->name) || symbol->name.compare(0, 6, "_sysy_") == 0) continue;
            out.StartObject();
            out.Key("label");
            write_string(out, symbol->name);
            out.Key("kind");
            out.Int(completion_kind(symbol->kind));
            out.Key("detail");
            write_string(out, symbol->is_function() ? signature_text(*symbol) : declaration_text(*symbol));
            // Nearer names first, as they are listed; keywords after them.
            out.Key("sortText");
            write_string(out, "0" + symbol->name);
            out.EndObject();
        }
    }
    for (const char* keyword : keywords) {
        if (!begins_with(keyword)) continue;
        out.StartObject();
        out.Key("label");
        out.String(keyword);
        out.Key("kind");
        out.Int(14);  // Keyword
        out.Key("sortText");
        write_string(out, std::string("1") + keyword);
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
}

void write_signature_help(const Analysis& analysis, Position position, const ClientOptions& client,
                          JsonWriter& out) {
    uint32_t offset = analysis.lines->offset(position, client.encoding);
    // Back from the cursor to the "(" that is still open, counting the
    // commas of its own level.
    const auto& words = analysis.words;
    size_t i = 0;
    while (i < words.size() && words[i].end <= offset) ++i;
    int depth = 0;
    uint32_t commas = 0;
    const Word* name = nullptr;
    while (i-- > 0) {
        const Word& w = words[i];
        if (w.kind != WordKind::punctuation) continue;
        char c = analysis.text()[w.begin];
        if (c == ')' || c == ']') {
            ++depth;
        } else if (c == '[') {
            if (depth-- == 0) break;  // inside a subscript, not a call
        } else if (c == '(') {
            if (depth > 0) {
                --depth;
                continue;
            }
            if (i > 0 && words[i - 1].kind == WordKind::identifier) name = &words[i - 1];
            break;
        } else if (c == ',' && depth == 0) {
            ++commas;
        } else if (c == ';' || c == '{' || c == '}') {
            break;
        }
    }
    const Symbol* symbol = nullptr;
    if (name && analysis.model) {
        symbol = analysis.model->lookup(analysis.text_of(*name), name->begin);
        if (symbol && !symbol->is_function()) symbol = nullptr;
    }
    if (!symbol) {
        out.Null();
        return;
    }
    std::string label = signature_text(*symbol);
    out.StartObject();
    out.Key("signatures");
    out.StartArray();
    out.StartObject();
    out.Key("label");
    write_string(out, label);
    out.Key("parameters");
    out.StartArray();
    // Each parameter by where it stands in the label, in UTF-16 code units
    // (the label is ASCII).
    size_t at = label.find('(') + 1;
    size_t count = symbol->signature.parameters.size();
    for (size_t p = 0; p < count; ++p) {
        size_t end = label.find(p + 1 < count ? ',' : ')', at);
        out.StartObject();
        out.Key("label");
        out.StartArray();
        out.Uint(static_cast<unsigned>(at));
        out.Uint(static_cast<unsigned>(end));
        out.EndArray();
        out.EndObject();
        at = end + 2;
    }
    out.EndArray();
    out.EndObject();
    out.EndArray();
    out.Key("activeSignature");
    out.Uint(0);
    out.Key("activeParameter");
    // putf's further arguments all stand for its "...".
    out.Uint(count == 0 ? 0 : std::min<uint32_t>(commas, static_cast<uint32_t>(count - 1)));
    out.EndObject();
}

}  // namespace sysy::server
