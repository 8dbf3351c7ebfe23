// What node memory has taken from the system, for tests and measurements.
#ifndef SYSY_NODE_MEMORY_STATS_H
#define SYSY_NODE_MEMORY_STATS_H

#include <cstddef>

namespace node_memory {

// Bytes of all runs mapped so far; node memory never returns them.
size_t mapped_bytes();

// Bytes of fresh memory handed to the threads that fill it so far, in
// pieces of at most a huge page each: what blocks given back did not serve.
size_t fresh_bytes();

}  // namespace node_memory

#endif
