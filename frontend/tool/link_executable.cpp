/*
 * Runs the C compiler driver as a child process and waits for it to link. The runtime archive is
 * located first, relative to the binary holding this code, and without it nothing is spawned.
 */
#include "link_executable.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

// The driver that links: the system's `cc`, as make's default. A sanitized
// build's runtime is instrumented, and links only as an instrumented
// program, by the compiler that built it.
#ifndef SYSY_LINK_DRIVER
#define SYSY_LINK_DRIVER "cc"
#endif

namespace sysy {

namespace {

std::string module_folder() {
    Dl_info info{};
    // An address inside this code makes dladdr name the shared object it was loaded from, not the
    // program that loaded it.
    if (!dladdr(reinterpret_cast<void*>(&runtime_library), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string runtime_library() {
    const std::string folder = module_folder();
    // From /usr/lib/sysy-frontend the second candidate is /usr/lib/libsysyruntime.a.
    for (const std::string& path : {folder + "/runtime/libsysyruntime.a", folder + "/../libsysyruntime.a"})
        if (access(path.c_str(), R_OK) == 0) return path;
    return {};
}

std::string link_executable(const std::string& object, const std::string& program) {
    const std::string runtime = runtime_library();
    if (runtime.empty())
        return "the runtime library libsysyruntime.a was not found beside " + module_folder();
    std::vector<std::string> words = {SYSY_LINK_DRIVER};
#ifdef SYSY_LINK_FLAGS
    words.push_back(SYSY_LINK_FLAGS);
#endif
    // Order matters to the linker: an archive only supplies symbols already found missing, so the
    // object precedes the runtime, and -lm ends the line.
    for (const char* word : {"-o", program.c_str(), object.c_str(), runtime.c_str(), "-lm"})
        words.push_back(word);
    std::vector<char*> argv;
    // These pointers reach into the strings of `words`, which must not change from here on.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // Returns the error number itself. No shell is involved, so paths with spaces stay whole.
    int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return std::string("cannot run the C compiler driver '") + argv[0] + "': " + std::strerror(error);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return std::string("linking with '") + argv[0] + "' failed";
}

}  // namespace sysy
