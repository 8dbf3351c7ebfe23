// sysy-frontend FILE: parses one SysY source file and prints its syntax tree
// as an outline between "start..." and "end...".
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "deep_stack.h"
#include "driver.h"
#include "output.h"

driver ddriver;
CompUnit* root = nullptr;

namespace {

int fail(const std::string& why) {
    std::cout.flush();
    std::cerr << "sysy-frontend: " << why << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: sysy-frontend FILE" << std::endl;
        return 2;
    }
    try {
        StdoutBuffer::install();
        std::cout << "start..." << std::endl;
        root = ddriver.parse(argv[1]);
        if (!root) return 1;
        // The outline recurses once per tree level, and the tree can be about
        // as deep as the text is long (the scanner counted every character).
        size_t text_bytes = static_cast<size_t>(ddriver.lexer.loc.end.column - 1);
        std::string error;
        if (!run_with_stack(stack_bytes_for_source(text_bytes), [] { root->visit(0); }, error))
            return fail(error);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    std::cout << "end..." << std::endl;
    return 0;
}
