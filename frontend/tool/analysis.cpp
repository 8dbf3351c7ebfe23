#include "analysis.h"

#include "recovered_checks.h"

namespace sysy {

bool leave_model_to_exit = false;

namespace {

ParseResult analyse_parsed(ParseResult result, const std::string& name, const ParseOptions& options, bool semantic,
                           std::optional<SemanticModel>* model) {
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
    // The parse's messages took their share of the limit. One that went
    // past it has said how many it hid, and nothing more is kept; one that
    // just reached it leaves the checks' errors to be counted, not shown.
    const size_t limit = options.error_limit;
    if (limit != 0 && result.error_count > limit) return result;
    const size_t room = limit == 0 ? 0 : limit - result.error_count;
    const bool hide_all = limit != 0 && room == 0;
    DiagnosticsEngine engine(hide_all ? 1 : room);
    engine.set_file(name, result.source.get());
    for (DiagnosticConsumer* consumer : options.consumers) engine.add_consumer(consumer);
    const RecoveryFilter filter(result);
    size_t hidden = 0;
    bool after_hidden = false;  // a hidden error's notes go with it
    for (const Diagnostic& d : analysed->diagnostics()) {
        if (!filter.keeps(d)) continue;
        if (hide_all && (d.severity == Severity::error || (after_hidden && d.severity == Severity::note))) {
            hidden += d.severity == Severity::error;
            after_hidden = true;
            continue;
        }
        after_hidden = false;
        engine.report(d);
    }
    for (const Diagnostic& d : engine) result.diagnostics.push_back(d);
    // The note on what the limit hid names the file's limit, not the share
    // the parse's errors left this engine.
    if (const size_t omitted = engine.omitted_errors() + hidden) {
        Diagnostic more(DiagnosticKind::too_many_errors);
        more.located = false;
        more.message = format_message(more.kind, {std::to_string(omitted), std::to_string(limit)});
        for (DiagnosticConsumer* consumer : options.consumers) consumer->handle(more, engine.file(), engine.source());
        result.diagnostics.push_back(std::move(more));
    }
    result.error_count += hidden;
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
