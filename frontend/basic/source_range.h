// A stretch of a file as written: what every node and message points at.
#ifndef SYSY_SOURCE_RANGE_H
#define SYSY_SOURCE_RANGE_H

#include <cstdint>

// Byte offsets into the text as written (before the timing statements were
// rewritten): `begin` of the first byte, `end` one past the last.
// SourceFile::position() turns an offset into a line and a column.
struct SourceRange {
    uint32_t begin = 0;
    uint32_t end = 0;
};

namespace sysy {
using ::SourceRange;
}

#endif
