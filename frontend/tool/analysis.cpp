#include "analysis.h"

namespace sysy {

bool leave_model_to_exit = false;

namespace {

ParseResult analyse_parsed(ParseResult result, const std::string& name, const ParseOptions& options, bool semantic,
                           std::optional<SemanticModel>* model) {
    // After a successful parse only: a scanner's error leaves a tree, but
    // of a program with pieces missing, whose names and types mislead.
    if (!semantic || !result.ok()) return result;
    std::optional<SemanticModel> own;
    // A run of one file leaves its model to the process's exit: giving back
    // hundreds of thousands of symbols is time the user waits for nothing.
    static std::optional<SemanticModel>* left_to_exit = nullptr;
    const bool leave = !model && leave_model_to_exit && !left_to_exit;
    if (leave) left_to_exit = new std::optional<SemanticModel>();
    std::optional<SemanticModel>& analysed = model ? *model : leave ? *left_to_exit : own;
    // Without a caller for the model, the messages are all it is for.
    AnalyzeOptions analysis;
    analysis.facts = model != nullptr;
    analysis.locals = model != nullptr;
    analysed = analyze(*result.tree, result.source, analysis);
    // The parse's messages took their share of the limit; one that reached
    // it has said so, and nothing more is kept.
    size_t limit = options.error_limit;
    if (limit != 0 && result.error_count >= limit) return result;
    DiagnosticsEngine engine(limit == 0 ? 0 : limit - result.error_count);
    engine.set_file(name, result.source.get());
    for (DiagnosticConsumer* consumer : options.consumers) engine.add_consumer(consumer);
    for (const Diagnostic& d : analysed->diagnostics()) engine.report(d);
    engine.finish();
    for (const Diagnostic& d : engine) result.diagnostics.push_back(d);
    result.error_count += engine.error_count();
    result.warning_count += engine.warning_count();
    return result;
}

}  // namespace

ParseResult analyse_file(const std::string& path, const ParseOptions& options, bool semantic,
                         std::optional<SemanticModel>* model) {
    if (path == "-") return analyse_parsed(parse_descriptor(0, "<stdin>", options), "<stdin>", options, semantic, model);
    return analyse_parsed(parse_file(path, options), path, options, semantic, model);
}

ParseResult analyse_text(std::string text, const std::string& name, const ParseOptions& options, bool semantic,
                         std::optional<SemanticModel>* model) {
    return analyse_parsed(parse_text(std::move(text), name, options), name, options, semantic, model);
}

}  // namespace sysy
