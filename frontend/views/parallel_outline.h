// The outline of a large program written on several threads: each group of
// top-level items into a block of its own, the blocks written in order, the
// bytes those of one thread's walk.
#ifndef SYSY_PARALLEL_OUTLINE_H
#define SYSY_PARALLEL_OUTLINE_H

#include <cstddef>
#include <functional>
#include <vector>

class CompUnit;
class OutputBuffer;
class TreeNode;

namespace parallel_outline {

// The top-level items of `unit` in runs of consecutive ones, each about
// `bytes` of source or more (0: one item a run). Each run is [first, last).
struct Run {
    size_t first;
    size_t last;
};
std::vector<Run> runs_of(const CompUnit& unit, size_t bytes);

// Writes the outline of `node` at `depth` into `out` when it is a program
// large enough for threads to pay (or SYSY_JOBS forces them) and returns
// true; false, with nothing written, otherwise.
bool write(TreeNode& node, int depth, OutputBuffer& out);

// The same frame for any view whose document is the program's frame around
// its items' parts: `open` and `close` write the frame on the calling
// thread, `item(i, block)` the part of item i (on any thread, into a block
// of its own). False, with nothing written, when threads do not pay or
// cannot be had.
bool write_items(const CompUnit& unit, const std::function<void(OutputBuffer&)>& open,
                 const std::function<void(size_t, OutputBuffer&)>& item,
                 const std::function<void(OutputBuffer&)>& close, OutputBuffer& out);

// Below this many bytes of source a program's outline is written by one
// thread, unless SYSY_JOBS is set.
constexpr size_t worth_it = size_t(128) << 10;

}  // namespace parallel_outline

#endif
