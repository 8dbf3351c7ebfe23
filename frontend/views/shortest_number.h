// The shortest text that reads back as the same float or double, as
// std::to_chars writes it without a format (fixed or scientific, whichever
// is shorter, fixed on a tie), for a standard library that has no
// floating-point to_chars (libc++ before 14, as Emscripten 3.1.6 ships).
#ifndef SYSY_SHORTEST_NUMBER_H
#define SYSY_SHORTEST_NUMBER_H

namespace shortest_number {

// Writes a finite `value` at `out` (32 bytes are enough) and returns the end.
char* write(char* out, float value);
char* write(char* out, double value);

}  // namespace shortest_number

#endif
