// What the server knows about one version of a document: the front end's
// result for its text and what the features read from it. An analysis never
// changes once built; the features of a request read the latest one while a
// newer one is being built.
#ifndef SYSY_SERVER_DOCUMENT_ANALYSIS_H
#define SYSY_SERVER_DOCUMENT_ANALYSIS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend.h"
#include "lexical.h"
#include "positions.h"
#include "semantic_model.h"

namespace sysy::server {

struct Analysis {
    std::string uri;
    int64_t version = 0;
    ParseResult parse;  // its source holds the text
    // What the program means, where the parse gave a tree (a partial one
    // after a syntax error): names, scopes, types, values. It points into
    // the tree, so it is declared after it and goes first.
    std::unique_ptr<SemanticModel> model;
    std::vector<Diagnostic> messages;  // the parse's, then the semantic checks'
    std::unique_ptr<LineIndex> lines;
    std::vector<Word> words;

    // Every message on the text: the parse's, then (with a tree) the
    // semantic checks'.
    const std::vector<Diagnostic>& diagnostics() const { return messages; }

    // The tree the features read: the whole one, or what parsed around
    // the syntax errors.
    CompUnit* tree() const { return parse.tree ? parse.tree.get() : parse.recovered.get(); }

    std::string_view text() const { return parse.source ? std::string_view(parse.source->text()) : std::string_view(); }
    // The word that holds byte `offset`, or the one that ends there (a
    // cursor just after a name is on it); null between words.
    const Word* word_at(uint32_t offset) const;
    // The first word that begins at or after `offset`.
    const Word* word_from(uint32_t offset) const;
    std::string_view text_of(const Word& word) const { return text().substr(word.begin, word.end - word.begin); }
};

// Analyses `text`; `name` is the file name the front end's messages carry.
std::shared_ptr<const Analysis> analyse(std::string uri, const std::string& name, int64_t version, std::string text);

}  // namespace sysy::server

#endif
