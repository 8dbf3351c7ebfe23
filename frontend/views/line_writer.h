// Writing short lines fast into an OutputBuffer.
#ifndef SYSY_LINE_WRITER_H
#define SYSY_LINE_WRITER_H

#include <algorithm>
#include <cstring>
#include <string_view>

#include "output.h"

namespace line_writer {

// Copies a piece of a line. Most are a few bytes long, where a call of
// memcpy costs more than the copy: two overlapping fixed-size moves do it.
inline char* put(char* out, std::string_view piece) {
    const char* from = piece.data();
    size_t size = piece.size();
    if (size >= 8 && size <= 16) {
        std::memcpy(out, from, 8);
        std::memcpy(out + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(out, from, 4);
        std::memcpy(out + size - 4, from + size - 4, 4);
    } else if (size > 16) {
        std::memcpy(out, from, size);
    } else if (size > 0) {
        out[0] = from[0];
        out[size / 2] = from[size / 2];
        out[size - 1] = from[size - 1];
    }
    return out + size;
}

// Writes `count` copies of the two-byte `unit` ("--", "  "): whole runs of
// 32 bytes, the last of which may reach up to 31 bytes past the end, into
// room the caller has (OutputBuffer::slack).
inline char* indent(char* out, size_t count, const char (&run)[33]) {
    size_t bytes = 2 * count;
    for (size_t done = 0; done < bytes; done += 32) std::memcpy(out + done, run, 32);
    return out + bytes;
}

// One line: `count` indent units, the text (in up to three pieces, to spare
// copies) and a newline. A line too long for the buffer's room goes through
// the stream buffer piece by piece.
inline void line(OutputBuffer& buffer, const char (&run)[33], size_t count, std::string_view a,
                 std::string_view b = {}, std::string_view c = {}) {
    size_t size = 2 * count + a.size() + b.size() + c.size() + 1;
    if (size + 32 <= OutputBuffer::small_piece) {
        char* out = indent(buffer.room(size), count, run);
        out = put(put(put(out, a), b), c);
        *out++ = '\n';
        buffer.commit(out);
        return;
    }
    for (; count > 0; count -= std::min<size_t>(count, 16))
        buffer.sputn(run, static_cast<std::streamsize>(2 * std::min<size_t>(count, 16)));
    buffer.sputn(a.data(), static_cast<std::streamsize>(a.size()));
    buffer.sputn(b.data(), static_cast<std::streamsize>(b.size()));
    buffer.sputn(c.data(), static_cast<std::streamsize>(c.size()));
    buffer.sputc('\n');
}

}  // namespace line_writer

#endif
