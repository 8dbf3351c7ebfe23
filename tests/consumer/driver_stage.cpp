// driver_stage FILE: a stage that takes the driver itself, through
// <sysy-frontend/driver.h>, which needs no Flex header. It parses
// FILE quietly and checks that it gets a tree and no message.
#include <sysy-frontend/driver.h>

#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: driver_stage FILE" << std::endl;
        return 2;
    }
    driver front_end;  // quiet: no consumer is attached
    std::unique_ptr<CompUnit> tree(front_end.parse(argv[1]));
    if (!tree || !front_end.diagnostics.empty()) {
        std::cerr << argv[1] << ": no tree, or " << front_end.diagnostics.size() << " diagnostics" << std::endl;
        return 1;
    }
    std::cout << "driver.h: a tree, " << front_end.characters_scanned() << " characters scanned" << std::endl;
    return 0;
}
