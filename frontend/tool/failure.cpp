#include "failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

namespace failure {

namespace {

void write_line(std::string_view what) {
    std::string line = "sysy-frontend: ";
    line.append(what).push_back('\n');
    const char* data = line.data();
    size_t size = line.size();
    while (size > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to say it
        data += written;
        size -= static_cast<size_t>(written);
    }
}

}  // namespace

void report(std::string_view what) {
    std::cout.flush();  // a failure here ends the process through fatal()
    std::cerr.flush();
    write_line(what);
}

void fatal(std::string_view what) {
    std::cerr.flush();
    write_line(what);
    std::_Exit(1);
}

}  // namespace failure
