#include "frontend.h"

#include "driver.h"

namespace sysy {

namespace {

ParseResult finish(driver& front_end, CompUnit* root) {
    ParseResult result;
    result.complete = front_end.complete && root;
    if (result.complete) result.tree.reset(root);
    else result.recovered.reset(root);
    result.dropped = std::move(front_end.dropped);
    result.dropped_names = std::move(front_end.dropped_names);
    result.source = front_end.source;
    result.diagnostics = std::move(front_end.diagnostics);
    result.characters_scanned = front_end.characters_scanned();
    return result;
}

}  // namespace

bool ParseResult::ok() const {
    if (!tree || !complete) return false;
    for (const auto& d : diagnostics)
        if (d.severity == Severity::error) return false;
    return true;
}

ParseResult parse_file(const std::string& path) { return parse_file(path, ParseOptions()); }

ParseResult parse_file(const std::string& path, const ParseOptions& options) {
    driver front_end;
    front_end.echo = false;
    front_end.recover = options.recover;
    front_end.error_limit = options.error_limit;
    CompUnit* root = front_end.parse(path);
    return finish(front_end, root);
}

ParseResult parse_text(std::string text, const std::string& name) {
    return parse_text(std::move(text), name, ParseOptions());
}

ParseResult parse_text(std::string text, const std::string& name, const ParseOptions& options) {
    driver front_end;
    front_end.echo = false;
    front_end.recover = options.recover;
    front_end.error_limit = options.error_limit;
    CompUnit* root = front_end.parse_text(std::move(text), name);
    return finish(front_end, root);
}

}  // namespace sysy
