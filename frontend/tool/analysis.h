// What the option mode reports for one file: the parse and the checks that
// follow it, every message as a value. --verify compares these; a check
// added after the parse joins here.
#ifndef SYSY_ANALYSIS_H
#define SYSY_ANALYSIS_H

#include <string>

#include "frontend.h"

namespace sysy {

// The file at `path`; "-" reads standard input, named "<stdin>".
ParseResult analyse_file(const std::string& path, const ParseOptions& options = {});

}  // namespace sysy

#endif
