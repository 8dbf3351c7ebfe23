// The program's standard output: an OutputBuffer in front of file
// descriptor 1, with a thread of its own for writing. Only the program
// writes there; the library writes into the buffers it is given.
#ifndef SYSY_STDOUT_BUFFER_H
#define SYSY_STDOUT_BUFFER_H

#include "output.h"

// Standard output, file descriptor 1. A reader that has gone away ends the
// process quietly, as SIGPIPE ends other Unix tools; any other write failure
// ends it with one line on standard error and status 1, so a truncated
// outline never passes for a complete one.
//
// Full blocks are written by a thread of the buffer's own while the next
// ones fill, so that producing an outline and writing it overlap; the thread
// starts with the first full block (never for output that one block holds)
// and ends with the buffer. A write failure on that thread ends the process
// there, as on any other, with nothing more written. Flushing still writes at once: it returns when
// every byte before it has been written. Where no thread can be had, blocks
// are written on the caller's thread.
class StdoutBuffer : public OutputBuffer {
public:
    StdoutBuffer();
    ~StdoutBuffer() override;

    // Installs a buffer on std::cout for the rest of the process.
    static void install();

protected:
    void write_out(const char* data, size_t size) override;
    char* hand_over(char* block, size_t size, bool flush) override;
    void settle() override;
    int sync() override;

private:
    struct Writer;
    Writer* writer_;  // null until the first full block, and where no thread can be had
    bool alone_ = false;  // no thread could be had: write on the caller's thread
};

#endif
