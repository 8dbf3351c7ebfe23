// Output made on several threads and written in order: each task writes
// into a block of its own, and the blocks reach the writer one after the
// other, as if one thread had written them all.
#ifndef SYSY_ORDERED_BLOCKS_H
#define SYSY_ORDERED_BLOCKS_H

#include <cstddef>
#include <functional>

class OutputBuffer;

namespace ordered_blocks {

// Runs render(i, block) for every task i below `count`, on up to `threads`
// threads of their own, each on a stack as deep as a tree walk may need
// (ensure_stack still guards it), and writes `open` and then the blocks
// into `out` in the order of i from the calling thread. At most a few tasks
// a thread run ahead of the writing, so the blocks in memory stay few. An
// exception from a task is thrown on once the blocks before it are written,
// and nothing after it is. False, with nothing written, when not one thread
// with its stack could be had: the caller then writes on one thread, as it
// would have without threads.
bool write(size_t count, unsigned threads, const std::function<void(size_t, OutputBuffer&)>& render,
           const std::function<void(OutputBuffer&)>& open, OutputBuffer& out);

}  // namespace ordered_blocks

#endif
