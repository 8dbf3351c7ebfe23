// The one place where the process reports that it could not go on: memory,
// stack, threads, output. Problems with the input itself (a file that cannot
// be read, a syntax error) are diagnostics and name the file instead.
#ifndef SYSY_FAILURE_H
#define SYSY_FAILURE_H

#include <string_view>

namespace failure {

// Writes "sysy-frontend: <what>" and a newline to standard error, after
// what standard output holds. Written to the file descriptor itself: the
// streams may be what failed.
void report(std::string_view what);

// Reports and ends the process with status 1 at once, without writing
// anything more to standard output (its writing is what failed).
[[noreturn]] void fatal(std::string_view what);

}  // namespace failure

#endif
