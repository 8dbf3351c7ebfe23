#include "failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

namespace failure {

namespace {

void write_all(std::string_view piece) {
    const char* data = piece.data();
    size_t size = piece.size();
    while (size > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to say it
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// Without taking memory: it may be what ran out.
void write_line(std::string_view what) {
    char line[256];
    if (what.size() + 16 <= sizeof line) {
        std::memcpy(line, "sysy-frontend: ", 15);
        std::memcpy(line + 15, what.data(), what.size());
        line[15 + what.size()] = '\n';
        write_all(std::string_view(line, 16 + what.size()));  // one write: one line, whole
    } else {
        write_all("sysy-frontend: ");
        write_all(what);
        write_all("\n");
    }
}

// Before main sets its own: a static object of a library (the option
// parser's validators) that cannot get its memory ends the process through
// std::terminate, most often with no exception to say why (there was no
// memory for one either).
[[noreturn]] void terminate_while_starting() {
    const char* why = "out of memory";
    try {
        if (std::exception_ptr pending = std::current_exception()) std::rethrow_exception(pending);
    } catch (const std::bad_alloc&) {
    } catch (...) {
        why = "internal error";
    }
    fatal(why);
}

// Made before every other static object of the program.
struct StartupHandler {
    StartupHandler() { std::set_terminate(terminate_while_starting); }
};
__attribute__((init_priority(101))) StartupHandler startup_handler;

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
