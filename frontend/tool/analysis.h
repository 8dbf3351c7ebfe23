// What the option mode reports for one file: the parse and the checks that
// follow it, every message as a value. --verify compares these; a check
// added after the parse joins here.
#ifndef SYSY_ANALYSIS_H
#define SYSY_ANALYSIS_H

#include <optional>
#include <string>

#include "frontend.h"
#include "semantic_model.h"

namespace sysy {

// The file at `path`; "-" reads standard input, named "<stdin>". The
// semantic checks follow the parse (unless `semantic` is false), on its tree
// or, after syntax errors, on what parsed around them, as the language
// server runs them (recovered_checks.h); their messages are handed to the
// same consumers after the parse's, within the same error limit; `model`, when given, receives the model
// (without it, the model keeps no facts by node: the messages are the same).
// Set by a run of one file: the first model analyse_file makes without a
// caller for it is never given back (the process's exit does it at once).
extern bool leave_model_to_exit;

ParseResult analyse_file(const std::string& path, const ParseOptions& options = {}, bool semantic = true,
                         std::optional<SemanticModel>* model = nullptr);
// The same for a text in memory, its messages naming it `name`.
ParseResult analyse_text(std::string text, const std::string& name, const ParseOptions& options = {},
                         bool semantic = true, std::optional<SemanticModel>* model = nullptr);

}  // namespace sysy

#endif
