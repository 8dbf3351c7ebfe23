#include "document_analysis.h"

#include "node_lookup.h"

#include <algorithm>

namespace sysy::server {

namespace {

constexpr size_t max_errors = 1000;

// After a syntax error the tree lacks the broken items: a name they may
// have declared is not undeclared, nor is main missing when they may be it.
bool declared_where_dropped(const ParseResult& parse, CompUnit* tree, std::string_view text, const Diagnostic& d) {
    if (parse.complete) return false;
    auto dropped = [&](std::string_view name) {
        for (const std::string& n : parse.dropped_names)
            if (n == name) return true;
        return false;
    };
    switch (d.kind) {
    case DiagnosticKind::undeclared_identifier:
    case DiagnosticKind::undeclared_identifier_suggest:
    case DiagnosticKind::implicit_function_declaration:
        return d.range.end <= text.size() && dropped(text.substr(d.range.begin, d.range.end - d.range.begin));
    case DiagnosticKind::no_main: return dropped("main");
    case DiagnosticKind::no_return_value:
    case DiagnosticKind::no_return_value_some_paths:
        // A function with a broken statement left out may return in it.
        for (TreeNode* node : nodes_at(*tree, d.range.begin))
            if (node->node_kind() == NodeKind::FuncDef)
                for (SourceRange r : parse.dropped)
                    if (r.begin >= node->range.begin && r.end <= node->range.end) return true;
        return false;
    default: return false;
    }
}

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
        const auto& checks = analysis->model->diagnostics();
        for (size_t i = 0; i < checks.size() && analysis->messages.size() < max_errors; ++i)
            if (!declared_where_dropped(analysis->parse, analysis->tree(), analysis->text(), checks[i]))
                analysis->messages.push_back(checks[i]);
    }
    analysis->lines = std::make_unique<LineIndex>(analysis->text());
    analysis->words = words_of(analysis->text());
    return analysis;
}

}  // namespace sysy::server
