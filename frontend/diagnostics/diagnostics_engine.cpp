/*
 * Counts errors and warnings, hands each message to the consumers in the order they were added,
 * and only then moves what the limit lets through into the list.
 */
#include "diagnostics_engine.h"

namespace sysy {

DiagnosticConsumer::~DiagnosticConsumer() {}

void DiagnosticsEngine::set_file(std::string name, const SourceFile* source) {
    file_ = std::move(name);
    source_ = source;
}

void DiagnosticsEngine::report(Diagnostic d) {
    bool kept = true;
    if (d.severity == Severity::error) {
        ++errors_;
        // The count already includes this error: with a limit of 20, the 21st is the first
        // omitted.
        if (error_limit_ != 0 && errors_ > error_limit_) {
            kept = false;
            ++omitted_;
        }
    } else if (d.severity == Severity::warning) {
        ++warnings_;
    }
    for (DiagnosticConsumer* consumer : consumers_)
        if (kept || consumer->wants_everything()) consumer->handle(d, file_, source_);
    if (kept) list_.push_back(std::move(d));
}

void DiagnosticsEngine::report_repeat(const Diagnostic& d) {
    for (DiagnosticConsumer* consumer : consumers_)
        if (consumer->wants_everything()) consumer->handle(d, file_, source_);
}

void DiagnosticsEngine::finish() {
    if (finished_ || omitted_ == 0) return;
    finished_ = true;
    Diagnostic d(DiagnosticKind::too_many_errors);
    d.located = false;
    d.message = format_message(
        d.kind, {(partial_ ? "over " : "") + std::to_string(omitted_), std::to_string(error_limit_)});
    // Going around report() gives this message to every consumer and leaves the counts unchanged.
    for (DiagnosticConsumer* consumer : consumers_) consumer->handle(d, file_, source_);
    list_.push_back(std::move(d));
}

void DiagnosticsEngine::clear() {
    list_.clear();
    errors_ = warnings_ = omitted_ = 0;
    finished_ = false;
    partial_ = false;
    // The name in file_ stays, so messages before the next set_file() carry the old name and no
    // source.
    source_ = nullptr;
}

std::vector<Diagnostic> DiagnosticsEngine::take() {
    std::vector<Diagnostic> taken;
    // The swap leaves list_ empty; the counts stay until clear().
    taken.swap(list_);
    return taken;
}

}  // namespace sysy
