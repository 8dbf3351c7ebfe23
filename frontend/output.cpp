#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "failure.h"

OutputBuffer::OutputBuffer() : buffer_(new char[capacity + slack]) { setp(buffer_, buffer_ + capacity); }

OutputBuffer::~OutputBuffer() { delete[] buffer_; }

void OutputBuffer::drain() {
    size_t size = static_cast<size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + capacity);
    if (size > 0) write_out(buffer_, size);
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize OutputBuffer::xsputn(const char* s, std::streamsize n) {
    size_t size = static_cast<size_t>(n);
    if (size == 0) return 0;
    // The one bypass rule: a large piece goes out as it is, after what the
    // buffer holds, rather than through the buffer.
    if (size >= small_piece) {
        drain();
        write_out(s, size);
        return n;
    }
    std::memcpy(room(size), s, size);
    pbump(static_cast<int>(size));
    return n;
}

int OutputBuffer::sync() {
    drain();
    return 0;
}

StdoutBuffer::~StdoutBuffer() { drain(); }

void StdoutBuffer::install() {
    // Never destroyed: std::cout is flushed into it during the process's own
    // teardown, after every static object of ours is gone.
    static StdoutBuffer* buffer = new StdoutBuffer();
    std::cout.rdbuf(buffer);
}

void StdoutBuffer::write_out(const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) std::_Exit(1);  // nobody reads any more
            failure::fatal(std::string("cannot write standard output: ") + std::strerror(errno));
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

ForwardingBuffer::~ForwardingBuffer() {}

void ForwardingBuffer::write_out(const char* data, size_t size) {
    target_->sputn(data, static_cast<std::streamsize>(size));
}
