// The diagnostics engine: every message of a parse is reported here once,
// as a value, in order; the engine keeps the list and hands each message to
// its consumers as it comes, as clang's DiagnosticsEngine does.
//
//   sysy::DiagnosticsEngine engine;          // error limit 20, as clang's
//   sysy::HumanConsumer human(std::cerr);    // diagnostic_format.h
//   engine.add_consumer(&human);
//   engine.set_file("a.sy", &source);        // before the first report
//   sysy::Diagnostic d(sysy::DiagnosticKind::stray_character);
//   d.message = sysy::format_message(d.kind, {"@"});
//   d.range = {12, 13};
//   engine.report(std::move(d));             // kept, and printed at once
//   engine.finish();                         // "too many errors" if any
//   for (const sysy::Diagnostic& kept : engine) ...
//
// - report(d): the message with its notes. Kept in the list unless the
//   error limit is reached: past it, errors are only counted; finish() then
//   adds one note of kind too_many_errors saying how many more there were
//   ("over N" after set_count_partial()).
//   Warnings and notes never count towards the limit.
// - report_repeat(d): a message the established lines print again but the
//   list says once (a second carriage return, a character inside a string
//   left open). Only consumers that want everything see it.
// - Consumers are not owned; a consumer for which wants_everything() is true
//   (the established lines) also gets what the limit keeps out, so that its
//   output is complete; the others get what the list keeps.
#ifndef SYSY_DIAGNOSTICS_ENGINE_H
#define SYSY_DIAGNOSTICS_ENGINE_H

#include <cstddef>
#include <string>
#include <vector>

#include "diagnostic.h"

namespace sysy {

class SourceFile;

class DiagnosticConsumer {
public:
    virtual ~DiagnosticConsumer();
    // One message as it is reported, its notes inside. `file` is the name
    // messages give the file (the path as given, or "<stdin>"); `source` is
    // null when the file could not be read.
    virtual void handle(const Diagnostic& d, const std::string& file, const SourceFile* source) = 0;
    // True: also every message past the error limit and every repeat.
    virtual bool wants_everything() const { return false; }
};

class DiagnosticsEngine {
public:
    static constexpr size_t default_error_limit = 20;

    explicit DiagnosticsEngine(size_t error_limit = default_error_limit) : error_limit_(error_limit) {}

    void add_consumer(DiagnosticConsumer* consumer) { consumers_.push_back(consumer); }
    void remove_consumers() { consumers_.clear(); }

    // How many errors the list keeps; 0 keeps every one.
    void set_error_limit(size_t limit) { error_limit_ = limit; }
    size_t error_limit() const { return error_limit_; }

    // The file the next messages are about.
    void set_file(std::string name, const SourceFile* source = nullptr);
    void set_source(const SourceFile* source) { source_ = source; }
    const std::string& file() const { return file_; }
    const SourceFile* source() const { return source_; }

    void report(Diagnostic d);
    void report_repeat(const Diagnostic& d);
    // The end of the file's messages.
    void finish();
    // Forgets the list and the counts, for the next file; consumers stay.
    void clear();

    // The list, in order.
    const std::vector<Diagnostic>& diagnostics() const { return list_; }
    std::vector<Diagnostic> take();
    bool empty() const { return list_.empty(); }
    size_t size() const { return list_.size(); }
    std::vector<Diagnostic>::const_iterator begin() const { return list_.begin(); }
    std::vector<Diagnostic>::const_iterator end() const { return list_.end(); }
    const Diagnostic& operator[](size_t i) const { return list_[i]; }
    const Diagnostic& back() const { return list_.back(); }

    // Every error reported, kept or not, and warnings.
    size_t error_count() const { return errors_; }
    size_t warning_count() const { return warnings_; }
    // The errors past the limit, which the list does not hold.
    size_t omitted_errors() const { return omitted_; }
    // The reporter stopped before the end, so that the errors past the limit
    // are only some of those there were: finish() says "over N".
    void set_count_partial() { partial_ = true; }
    bool count_partial() const { return partial_; }

private:
    std::vector<DiagnosticConsumer*> consumers_;
    std::vector<Diagnostic> list_;
    std::string file_;
    const SourceFile* source_ = nullptr;
    size_t error_limit_;
    size_t errors_ = 0, warnings_ = 0, omitted_ = 0;
    bool finished_ = false;
    bool partial_ = false;
};

}  // namespace sysy

#endif
