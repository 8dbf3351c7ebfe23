#include "codegen_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "failure.h"

#ifndef SYSY_CODEGEN_MODULE_NAME
#define SYSY_CODEGEN_MODULE_NAME "sysy-frontend-codegen.so"
#endif
// From the installed program's folder to the installed module's.
#ifndef SYSY_CODEGEN_MODULE_FROM_BIN
#define SYSY_CODEGEN_MODULE_FROM_BIN "../lib/sysy-frontend"
#endif

namespace sysy {

namespace {

std::string program_folder() {
    char path[PATH_MAX];
    ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0) return ".";
    std::string exe(path, static_cast<size_t>(size));
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

int run_codegen(const sysy_codegen_request& request) {
    const std::string folder = program_folder();
    const std::string candidates[] = {
        folder + "/" SYSY_CODEGEN_MODULE_NAME,  // the build tree
        folder + "/" SYSY_CODEGEN_MODULE_FROM_BIN "/" SYSY_CODEGEN_MODULE_NAME,
    };
    std::string why;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) continue;
        // Never closed: the module's code runs until the process exits.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* error = dlerror();
            why = error ? error : path;
            break;
        }
        auto entry = reinterpret_cast<sysy_codegen_entry>(dlsym(module, SYSY_CODEGEN_ENTRY));
        if (!entry) {
            why = path + ": no " SYSY_CODEGEN_ENTRY;
            break;
        }
        // The module writes on the same descriptors, after what this side holds.
        std::cout.flush();
        std::cerr.flush();
        return entry(&request);
    }
    if (why.empty())
        why = "this build has no " SYSY_CODEGEN_MODULE_NAME " (it is built where LLVM 16 is installed)";
    failure::report("code generation is not available: " + why);
    return 1;
}

}  // namespace sysy
