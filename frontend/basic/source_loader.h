// Reading a source file into memory, whole, before anything else: a read
// error is an error, never the end of the text.
#ifndef SYSY_SOURCE_LOADER_H
#define SYSY_SOURCE_LOADER_H

#include <string>

namespace sysy {

struct LoadedText {
    std::string text;
    // 0 when the whole text was read; else the errno of the failure and
    // what failed: "cannot open" or "cannot read".
    int error = 0;
    const char* failed = "";
};

// The file at `path`.
LoadedText load_file(const std::string& path);
// Everything an open file descriptor (standard input: 0) gives until its
// end; the descriptor stays open.
LoadedText load_descriptor(int fd);

}  // namespace sysy

#endif
