#include "recovered_checks.h"

#include <algorithm>
#include <string_view>

#include "node_lookup.h"

namespace sysy {

const CompUnit* checked_tree(const ParseResult& parse) {
    return parse.tree ? parse.tree.get() : parse.recovered.get();
}

RecoveryFilter::RecoveryFilter(const ParseResult& parse) : parse_(parse) {
    if (!parse.source) return;
    for (const Diagnostic& p : parse.diagnostics) failed_ = failed_ || p.severity == Severity::error;
    failed_ = failed_ || !parse.complete;
    // A parse without errors leaves every message as it is, at no cost.
    if (!failed_) return;
    const SourceFile& source = *parse.source;
    // Each error's lines as +1 where they begin and -1 past their end,
    // summed in one pass: linear however long the ranges.
    const uint32_t lines = source.line_count() + 2;
    std::vector<int32_t> change(lines + 1, 0);
    for (const Diagnostic& p : parse.diagnostics) {
        if (p.severity != Severity::error) continue;
        errors_.push_back(p.range.begin);
        ++change[std::min(source.position(p.range.begin).line, lines)];
        --change[std::min(source.position(p.range.end).line + 1, lines)];
    }
    error_lines_.assign(lines, false);
    int32_t open = 0;
    for (uint32_t line = 0; line < lines; ++line) error_lines_[line] = (open += change[line]) > 0;
    std::sort(errors_.begin(), errors_.end());
}

bool RecoveryFilter::keeps(const Diagnostic& d) const {
    if (!failed_) return true;
    const SourceFile& source = *parse_.source;
    // Whether a program has a main is a question about the whole of it,
    // asked once it is whole (as a linker asks, after the compiler).
    if (d.kind == DiagnosticKind::no_main) return false;
    // What the parse mended or the scanner cut on a line is a guess there:
    // a check on that line would judge the guess, not the text.
    const uint32_t line = source.position(d.range.begin).line;
    if (line < error_lines_.size() && error_lines_[line]) return false;
    switch (d.kind) {
    case DiagnosticKind::undeclared_identifier:
    case DiagnosticKind::undeclared_identifier_suggest:
    case DiagnosticKind::implicit_function_declaration: {
        // A name the left-out items spell may be declared there.
        if (d.range.end > source.text().size()) return true;
        const std::string_view name = source.text_of(d.range);
        const auto& names = parse_.dropped_names;
        return std::find(names.begin(), names.end(), name) == names.end();
    }
    case DiagnosticKind::no_return_value:
    case DiagnosticKind::no_return_value_some_paths: return !function_broken(d.range.begin);
    default: return true;
    }
}

// A function with a broken statement left out, or an error inside it or at
// its end (a lost '}'), may return in what is missing.
bool RecoveryFilter::function_broken(uint32_t offset) const {
    const CompUnit* tree = checked_tree(parse_);
    if (!tree) return false;
    const FuncDef* function = nullptr;
    for (TreeNode* node : nodes_at(const_cast<CompUnit&>(*tree), offset))
        if (node->node_kind() == NodeKind::FuncDef) function = static_cast<const FuncDef*>(node);
    if (!function) return false;
    const SourceRange at = function->range;
    // `dropped` is in order and its ranges do not overlap.
    const auto& dropped = parse_.dropped;
    auto r = std::lower_bound(dropped.begin(), dropped.end(), at.begin,
                              [](const SourceRange& range, uint32_t begin) { return range.end <= begin; });
    if (r != dropped.end() && r->begin <= at.end) return true;
    auto e = std::lower_bound(errors_.begin(), errors_.end(), at.begin);
    return e != errors_.end() && *e <= at.end;
}

bool depends_on_dropped(const ParseResult& parse, const Diagnostic& d) { return !RecoveryFilter(parse).keeps(d); }

std::vector<Diagnostic> recovered_checks(const ParseResult& parse, const SemanticModel& model) {
    const RecoveryFilter filter(parse);
    std::vector<Diagnostic> kept;
    for (const Diagnostic& d : model.diagnostics())
        if (filter.keeps(d)) kept.push_back(d);
    return kept;
}

}  // namespace sysy
