// --check over many files on several threads, with the output of one process
// that checks them in turn.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>

namespace sysy {

// Checks one file: file `index`'s standard output on `out`, its standard
// error on `err`; returns its exit status. A file that throws while others
// are checked beside it is checked again alone, and must then write the same
// bytes (what was written out already is not written twice); what it throws
// alone ends the run, after the output of the files before it.
using CheckOneFile = std::function<int(std::size_t index, std::ostream& out, std::ostream& err)>;

// Runs `check` for the files 0 .. count-1, several at a time, and writes what
// each printed to standard output and standard error in the order of the
// files, each file's standard output before its standard error (a checked
// file writes to standard output only before it writes to standard error).
// Returns the worst status. Fewer threads, down to none, where no more can be
// had; what the files behind the one being written hold is bounded in bytes.
int check_in_parallel(std::size_t count, const CheckOneFile& check);

// The bytes that the files behind the one being written may hold, over all
// of them: a file that would hold more waits for its turn, so that a large
// file in front cannot make the others pile up their output.
constexpr std::size_t held_back_limit = std::size_t(32) << 20;

}  // namespace sysy
