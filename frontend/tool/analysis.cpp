#include "analysis.h"

#include <iostream>
#include <iterator>

namespace sysy {

ParseResult analyse_file(const std::string& path) {
    if (path != "-") return parse_file(path);
    std::string text(std::istreambuf_iterator<char>(std::cin), {});
    return parse_text(std::move(text), "<stdin>");
}

}  // namespace sysy
