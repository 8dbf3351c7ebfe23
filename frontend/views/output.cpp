/*
 * Gathers small writes in one block and passes them to the derived class's write_out when room
 * runs out or on a flush. Large pieces skip the block: drain() first hands over what is buffered
 * and settle() waits until it is written, so bytes keep their order.
 */
#include "output.h"

#include <cstring>

OutputBuffer::OutputBuffer() : buffer_(new char[capacity + slack]) { setp(buffer_, buffer_ + capacity); }

OutputBuffer::~OutputBuffer() { delete[] buffer_; }

void OutputBuffer::drain(bool flush) {
    size_t size = static_cast<size_t>(pptr() - pbase());
    // Emptied before the hand-over, so bytes are not sent twice if it throws. The second setp is
    // needed because hand_over may return a different block.
    setp(buffer_, buffer_ + capacity);
    if (size == 0) return;
    buffer_ = hand_over(buffer_, size, flush);
    setp(buffer_, buffer_ + capacity);
}

char* OutputBuffer::hand_over(char* block, size_t size, bool) {
    write_out(block, size);
    return block;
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
        settle();
        write_out(s, size);
        return n;
    }
    std::memcpy(room(size), s, size);
    pbump(static_cast<int>(size));
    return n;
}

int OutputBuffer::sync() {
    drain(true);
    settle();
    return 0;
}

ForwardingBuffer::~ForwardingBuffer() {}

void ForwardingBuffer::write_out(const char* data, size_t size) {
    target_->sputn(data, static_cast<std::streamsize>(size));
}
