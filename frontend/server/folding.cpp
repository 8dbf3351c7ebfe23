// Folding ranges: each pair of braces that spans lines (function bodies,
// blocks, initialiser lists), block comments and runs of line comments. The
// braces are matched on the words, so a document with errors folds too.
#include "answers.h"

namespace sysy::server {

namespace {

struct Fold {
    uint32_t begin, end;  // byte offsets: after the opening brace, at the closing one
    bool comment;
};

}  // namespace

void write_folding_ranges(const Analysis& analysis, const ClientOptions& client, JsonWriter& out) {
    const LineIndex& lines = *analysis.lines;
    std::string_view text = analysis.text();
    std::vector<Fold> folds;
    std::vector<uint32_t> open;
    const auto& words = analysis.words;
    for (size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        if (word.kind == WordKind::punctuation && text[word.begin] == '{') {
            open.push_back(word.end);
        } else if (word.kind == WordKind::punctuation && text[word.begin] == '}' && !open.empty()) {
            folds.push_back({open.back(), word.begin, false});
            open.pop_back();
        } else if (word.kind == WordKind::comment) {
            if (text.substr(word.begin, 2) == "/*") {
                folds.push_back({word.begin, word.end, true});
                continue;
            }
            // A run of line comments on consecutive lines is one fold.
            size_t last = i;
            while (last + 1 < words.size() && words[last + 1].kind == WordKind::comment &&
                   text.substr(words[last + 1].begin, 2) == "//" &&
                   lines.line_of(words[last + 1].begin) == lines.line_of(words[last].begin) + 1)
                ++last;
            folds.push_back({word.begin, words[last].end, true});
            i = last;
        }
    }
    out.StartArray();
    for (const Fold& fold : folds) {
        Position start = lines.position(fold.begin, client.encoding);
        Position end = lines.position(fold.end, client.encoding);
        // An editor that folds whole lines keeps the closing brace's line.
        if (client.line_folding_only && !fold.comment && end.line > start.line) --end.line;
        if (end.line <= start.line) continue;
        out.StartObject();
        out.Key("startLine");
        out.Uint(start.line);
        out.Key("endLine");
        out.Uint(end.line);
        if (!client.line_folding_only) {
            out.Key("startCharacter");
            out.Uint(start.character);
            out.Key("endCharacter");
            out.Uint(end.character);
        }
        if (fold.comment) {
            out.Key("kind");
            out.String("comment");
        }
        out.EndObject();
    }
    out.EndArray();
}

}  // namespace sysy::server
