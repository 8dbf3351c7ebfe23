// Fast, checked standard output for the outline.
#ifndef SYSY_OUTPUT_H
#define SYSY_OUTPUT_H

#include <streambuf>

// A stream buffer that writes to file descriptor 1 through one large buffer,
// so that a multi-gigabyte outline costs few system calls; a piece of a
// sixteenth of the buffer or more is written as it is, after what the buffer
// holds. Flushing (std::flush, std::endl) still writes at once. A reader that has gone away
// ends the process quietly, as SIGPIPE ends other Unix tools; any other write
// failure is reported on standard error and ends the process with status 1,
// so a truncated outline never passes for a complete one.
class StdoutBuffer : public std::streambuf {
public:
    StdoutBuffer();
    ~StdoutBuffer() override;

    // Installs a buffer on std::cout for the rest of the process.
    static void install();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void drain();
    void write_all(const char* data, size_t size);

    char* buffer_;
    size_t capacity_;
};

#endif
