// The tests' own way to see a program's IR: `codegen_emit_ir FILE [-g]`
// writes the verified module's text to standard output; status 1 with the
// reason for a program that is rejected or a module that does not verify.
#include <cstring>
#include <iostream>

#include <llvm/Support/raw_ostream.h>

#include "codegen_support.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: codegen_emit_ir FILE [-g]\n";
        return 2;
    }
    bool debug_info = argc > 2 && std::strcmp(argv[2], "-g") == 0;
    auto lowered = codegen_testing::lower_parsed(sysy::parse_file(argv[1]), debug_info, true);
    if (!lowered.rejected.empty() || !lowered.broken.empty()) {
        std::cerr << argv[1] << ": " << lowered.rejected << lowered.broken << "\n";
        return 1;
    }
    std::cout << lowered.ir;
    return 0;
}
