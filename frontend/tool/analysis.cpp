#include "analysis.h"

namespace sysy {

ParseResult analyse_file(const std::string& path, const ParseOptions& options) {
    return path == "-" ? parse_descriptor(0, "<stdin>", options) : parse_file(path, options);
}

}  // namespace sysy
