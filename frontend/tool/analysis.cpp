#include "analysis.h"

#include "recovered_checks.h"

namespace sysy {

bool leave_model_to_exit = false;

ParseResult analyse_file(const std::string& path, const ParseOptions& options, bool semantic,
                         std::optional<SemanticModel>* model) {
    ParseResult result = path == "-" ? parse_descriptor(0, "<stdin>", options) : parse_file(path, options);
    // On the whole tree, or on what parsed around the syntax errors, as the
    // language server does: the messages that depend on what recovery left
    // out are not given (recovered_checks).
    const CompUnit* tree = checked_tree(result);
    if (!semantic || !tree || !result.source) return result;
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
    analysed = analyze(*tree, result.source, analysis);
    // The parse's messages took their share of the limit; one that reached
    // it has said so, and nothing more is kept.
    size_t limit = options.error_limit;
    if (limit != 0 && result.error_count >= limit) return result;
    DiagnosticsEngine engine(limit == 0 ? 0 : limit - result.error_count);
    engine.set_file(path == "-" ? "<stdin>" : path, result.source.get());
    for (DiagnosticConsumer* consumer : options.consumers) engine.add_consumer(consumer);
    for (const Diagnostic& d : recovered_checks(result, *analysed)) engine.report(d);
    engine.finish();
    for (const Diagnostic& d : engine) result.diagnostics.push_back(d);
    result.error_count += engine.error_count();
    result.warning_count += engine.warning_count();
    return result;
}

}  // namespace sysy
