#include "tree_view.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "shortest_number.h"

namespace tree_view {

namespace {

// Without a format, to_chars gives the shortest text that reads back as the
// same value; a library without the floating-point overloads gets the same
// text from shortest_number.
template <class T> size_t shortest_text(T value, char* out) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return static_cast<size_t>(std::to_chars(out, out + 32, value).ptr - out);
#else
    return static_cast<size_t>(shortest_number::write(out, value) - out);
#endif
}

}  // namespace

size_t float_text(float value, char* out) {
    // JSON has no infinity or NaN; every view writes them as these words.
    if (std::isnan(value)) return std::strlen(std::strcpy(out, "nan"));
    if (std::isinf(value)) return std::strlen(std::strcpy(out, value < 0 ? "-inf" : "inf"));
    return shortest_text(value, out);
}

size_t double_text(double value, char* out) {
    if (std::isnan(value)) return std::strlen(std::strcpy(out, "nan"));
    if (std::isinf(value)) return std::strlen(std::strcpy(out, value < 0 ? "-inf" : "inf"));
    return shortest_text(value, out);
}

void PositionCursor::move_to(uint32_t line) {
    line_ = line;
    line_begin_ = source_.offset(line, 1);
    next_begin_ = line < source_.line_count() ? source_.offset(line + 1, 1) : std::numeric_limits<uint32_t>::max();
}

sysy::SourcePosition PositionCursor::operator()(uint32_t offset) {
    offset = std::min(offset, static_cast<uint32_t>(source_.text().size()));
    if (line_ != 0) {
        if (offset >= line_begin_ && offset < next_begin_) return {line_, offset - line_begin_ + 1, offset};
        if (offset >= next_begin_) {
            move_to(line_ + 1);
            if (offset < next_begin_) return {line_, offset - line_begin_ + 1, offset};
        }
    }
    sysy::SourcePosition at = source_.position(offset);
    move_to(at.line);
    return at;
}

void Sink::put_uint(uint64_t value) {
    char* at = out_.room(24);
    out_.commit(std::to_chars(at, at + 24, value).ptr);
}

void Sink::put_int(int64_t value) {
    char* at = out_.room(24);
    out_.commit(std::to_chars(at, at + 24, value).ptr);
}

void json_string(Sink& sink, std::string_view text, bool for_html) {
    OutputBuffer& out = sink.buffer();
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    // A chunk at a time, each escaped byte at most six bytes out; a UTF-8
    // sequence begun in a chunk may end up to three bytes past it.
    constexpr size_t chunk = 4096;
    sink.put('"');
    while (at < end) {
        const unsigned char* stop = at + std::min<size_t>(static_cast<size_t>(end - at), chunk);
        char* o = out.room(6 * static_cast<size_t>(stop - at) + 8);
        o = json_text::escape(o, at, stop, end, for_html);
        out.commit(o);
    }
    sink.put('"');
}

}  // namespace tree_view
