#include "failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

namespace failure {

namespace {

// Made after this file's <iostream> has made the standard streams: a
// failure before (the program's first objects, with almost no memory)
// must not touch them.
bool streams_ready = false;
struct StreamsReady {
    StreamsReady() { streams_ready = true; }
} streams_ready_mark;

// Without allocating: there may be no memory left to allocate.
void write_all(const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to say it
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void write_line(std::string_view what) {
    char line[256];
    std::string_view prefix = "sysy-frontend: ";
    if (prefix.size() + what.size() + 1 <= sizeof line) {
        prefix.copy(line, prefix.size());
        what.copy(line + prefix.size(), what.size());
        line[prefix.size() + what.size()] = '\n';
        write_all(line, prefix.size() + what.size() + 1);  // one write: one line
        return;
    }
    write_all(prefix.data(), prefix.size());
    write_all(what.data(), what.size());
    write_all("\n", 1);
}

}  // namespace

void report(std::string_view what) {
    if (streams_ready) {
        std::cout.flush();  // a failure here ends the process through fatal()
        std::cerr.flush();
    }
    write_line(what);
}

void fatal(std::string_view what) {
    if (streams_ready) std::cerr.flush();
    write_line(what);
    std::_Exit(1);
}

}  // namespace failure
