// Buffered output: the one buffer every format writes its lines into. The
// program puts its standard output behind one (stdout_buffer.h, in the tool).
#ifndef SYSY_OUTPUT_H
#define SYSY_OUTPUT_H

#include <cstddef>
#include <streambuf>

// A stream buffer with one large buffer in front of a sink. Writers of many
// short lines take room in the buffer directly (room/commit) instead of one
// call per piece; a piece of a sixteenth of the buffer or more is written to
// the sink as it is, after what the buffer holds. Flushing (std::flush,
// std::endl) writes at once.
class OutputBuffer : public std::streambuf {
public:
    static constexpr size_t capacity = size_t(1) << 20;
    // Bytes past the room asked for that a writer may scribble on: the
    // buffer keeps them spare past its end.
    static constexpr size_t slack = 64;
    // The largest piece room() hands out; larger ones go through sputn().
    static constexpr size_t small_piece = capacity / 16;

    OutputBuffer();
    ~OutputBuffer() override;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Room for `size` <= small_piece bytes (and `slack` more) at the write
    // position; commit() says where the written bytes end.
    char* room(size_t size) {
        if (size > static_cast<size_t>(epptr() - pptr())) drain();
        return pptr();
    }
    void commit(char* end) { pbump(static_cast<int>(end - pptr())); }

    // Hands everything buffered to the sink.
    void drain() { drain(false); }

protected:
    // Takes `size` bytes for good; reports its own failures.
    virtual void write_out(const char* data, size_t size) = 0;

    // Takes the first `size` bytes of `block` (capacity + slack bytes, from
    // new[]) for writing and returns the block to fill next, which the
    // buffer then owns; `flush` when they go because of a flush rather than
    // for room. By default it writes them at once and fills the block again.
    virtual char* hand_over(char* block, size_t size, bool flush);
    // Returns once every block handed over has been written.
    virtual void settle() {}

    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    char* buffer_;  // the block being filled

    void drain(bool flush);
};

// Another stream buffer, such as a test's capture of std::cout.
class ForwardingBuffer : public OutputBuffer {
public:
    explicit ForwardingBuffer(std::streambuf* target) : target_(target) {}
    ~ForwardingBuffer() override;

protected:
    void write_out(const char* data, size_t size) override;

private:
    std::streambuf* target_;
};

// Runs `write` with the OutputBuffer behind std::cout: the program's own, or
// a forwarding one, drained at the end, when something else stands there.
template <class Write> void with_output_buffer(std::streambuf* target, Write write) {
    if (auto* buffer = dynamic_cast<OutputBuffer*>(target)) {
        write(*buffer);
    } else {
        ForwardingBuffer forward(target);
        write(static_cast<OutputBuffer&>(forward));
        forward.drain();
    }
}

#endif
