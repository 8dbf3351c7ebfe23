// sysy-frontend FILE: parses one SysY source file and prints its syntax tree
// as an outline between "start..." and "end...".
#include <iostream>

#include "driver.h"

driver ddriver;
CompUnit* root = nullptr;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: sysy-frontend FILE" << std::endl;
        return 2;
    }
    std::cout << "start..." << std::endl;
    root = ddriver.parse(argv[1]);
    if (!root) return 1;
    root->visit(0);
    std::cout << "end..." << std::endl;
    return 0;
}
