#include "document_analysis.h"

#include "recovered_checks.h"

#include <algorithm>

namespace sysy::server {

namespace {

constexpr size_t max_errors = 1000;

}  // namespace

const Word* Analysis::word_at(uint32_t offset) const {
    auto after = std::upper_bound(words.begin(), words.end(), offset,
                                  [](uint32_t at, const Word& word) { return at < word.begin; });
    // `after` is the first word beginning past the offset.
    if (after != words.begin()) {
        const Word& word = *(after - 1);
        if (offset < word.end) return &word;
        if (offset == word.end && (word.kind == WordKind::identifier || word.kind == WordKind::keyword ||
                                   word.kind == WordKind::number))
            return &word;
    }
    return nullptr;
}

const Word* Analysis::word_from(uint32_t offset) const {
    auto it = std::lower_bound(words.begin(), words.end(), offset,
                               [](const Word& word, uint32_t at) { return word.begin < at; });
    return it == words.end() ? nullptr : &*it;
}

std::shared_ptr<const Analysis> analyse(std::string uri, const std::string& name, int64_t version, std::string text) {
    auto analysis = std::make_shared<Analysis>();
    analysis->uri = std::move(uri);
    analysis->version = version;
    // More messages than anyone reads in an editor are only counted (the
    // last note says how many).
    ParseOptions options;
    options.error_limit = max_errors;
    analysis->parse = parse_text(std::move(text), name, options);
    analysis->messages = analysis->parse.diagnostics;
    if (analysis->tree() && analysis->parse.source) {
        analysis->model = std::make_unique<SemanticModel>(analyze(*analysis->tree(), analysis->parse.source));
        // The command line's checks: the same messages for the same text.
        for (Diagnostic& d : recovered_checks(analysis->parse, *analysis->model)) {
            if (analysis->messages.size() >= max_errors) break;
            analysis->messages.push_back(std::move(d));
        }
    }
    analysis->lines = std::make_unique<LineIndex>(analysis->text());
    analysis->words = words_of(analysis->text());
    return analysis;
}

}  // namespace sysy::server
