// sysy-frontend FILE: parses one SysY source file and prints its syntax tree
// as an outline between "start..." and "end...".
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "driver.h"
#include "failure.h"
#include "output.h"

driver ddriver;
CompUnit* root = nullptr;

namespace {

int fail(const std::string& why) {
    failure::report(why);
    return 1;
}

// An exception that cannot be thrown on (some of Bison's parser set-up is
// declared noexcept but allocates) still ends the run with one line and
// status 1, not with a signal.
[[noreturn]] void on_terminate() {
    try {
        if (std::exception_ptr pending = std::current_exception()) std::rethrow_exception(pending);
    } catch (const std::bad_alloc&) {
        failure::fatal("out of memory");
    } catch (const std::exception& e) {
        failure::fatal(e.what());
    } catch (...) {
    }
    failure::fatal("internal error");
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(on_terminate);
    if (argc < 2) {
        std::cerr << "usage: sysy-frontend FILE" << std::endl;
        return 2;
    }
    try {
        StdoutBuffer::install();
        std::cout << "start..." << std::endl;
        root = ddriver.parse(argv[1]);
        if (!root) return 1;
        root->visit(0);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    std::cout << "end..." << std::endl;
    return 0;
}
