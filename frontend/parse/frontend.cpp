/*
 * Turns one parse into a ParseResult that holds everything by value. Each entry point makes its
 * own driver, applies the options before parsing, runs the parse that suits its input, and lets
 * finish() move the results out before the driver goes away.
 */
#include "frontend.h"

#include "driver.h"

namespace sysy {

namespace {

void prepare(driver& front_end, const ParseOptions& options) {
    front_end.diagnostics.set_error_limit(options.error_limit);
    front_end.recover = options.recover;
    for (DiagnosticConsumer* consumer : options.consumers) front_end.diagnostics.add_consumer(consumer);
}

// Takes ownership of root, which may be null. It goes into tree or into recovered, never both.
ParseResult finish(driver& front_end, CompUnit* root) {
    ParseResult result;
    result.complete = front_end.complete && root;
    if (result.complete) result.tree.reset(root);
    else result.recovered.reset(root);
    result.dropped = std::move(front_end.dropped);
    result.dropped_names = std::move(front_end.dropped_names);
    result.source = front_end.source;
    // Counts come from the engine, not from the size of the list, because the list stops growing
    // at the error limit.
    result.error_count = front_end.diagnostics.error_count();
    result.warning_count = front_end.diagnostics.warning_count();
    result.diagnostics = front_end.diagnostics.take();
    result.characters_scanned = front_end.characters_scanned();
    return result;
}

}  // namespace

bool ParseResult::ok() const {
    // error_count is tested besides the list, since an error past the limit is counted but not
    // kept.
    if (!tree || !complete || error_count > 0) return false;
    for (const auto& d : diagnostics)
        if (d.severity == Severity::error) return false;
    return true;
}

ParseResult parse_file(const std::string& path, const ParseOptions& options) {
    driver front_end;
    prepare(front_end, options);
    CompUnit* root = front_end.parse(path);
    return finish(front_end, root);
}

ParseResult parse_descriptor(int fd, const std::string& name, const ParseOptions& options) {
    driver front_end;
    prepare(front_end, options);
    CompUnit* root = front_end.parse_descriptor(fd, name);
    return finish(front_end, root);
}

ParseResult parse_text(std::string text, const std::string& name, const ParseOptions& options) {
    driver front_end;
    prepare(front_end, options);
    CompUnit* root = front_end.parse_text(std::move(text), name);
    return finish(front_end, root);
}

}  // namespace sysy
