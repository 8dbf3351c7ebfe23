#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

StdoutBuffer::StdoutBuffer() : buffer_(new char[1 << 20]), capacity_(1 << 20) {
    setp(buffer_, buffer_ + capacity_);
}

StdoutBuffer::~StdoutBuffer() {
    drain();
    delete[] buffer_;
}

void StdoutBuffer::install() {
    // Never destroyed: std::cout is flushed into it during the process's own
    // teardown, after every static object of ours is gone.
    static StdoutBuffer* buffer = new StdoutBuffer();
    std::cout.rdbuf(buffer);
}

StdoutBuffer::int_type StdoutBuffer::overflow(int_type c) {
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize StdoutBuffer::xsputn(const char* s, std::streamsize n) {
    size_t size = static_cast<size_t>(n);
    if (size == 0) return 0;
    // A large piece (a block of the outline) goes out as it is, after what
    // the buffer holds, rather than through the buffer.
    if (size >= capacity_ / 16 || size > static_cast<size_t>(epptr() - pptr())) {
        drain();
        if (size >= capacity_ / 16) {
            write_all(s, size);
            return n;
        }
    }
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
}

int StdoutBuffer::sync() {
    drain();
    return 0;
}

void StdoutBuffer::drain() {
    write_all(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + capacity_);
}

void StdoutBuffer::write_all(const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) std::_Exit(1);  // nobody reads any more
            int error_number = errno;
            std::cerr << "sysy-frontend: cannot write standard output: "
                      << std::strerror(error_number) << std::endl;
            std::_Exit(1);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}
