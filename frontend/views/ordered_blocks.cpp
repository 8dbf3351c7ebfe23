#include "ordered_blocks.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "crew.h"
#include "deep_stack.h"
#include "ordered_handoff.h"
#include "output.h"

namespace ordered_blocks {

namespace {

// A block: what a task wrote, in the buffer's own memory, and whatever did
// not fit there before it.
class Block : public OutputBuffer {
public:
    std::string spilled;

    // Hands the block's bytes to `out` and empties it for the next task.
    void pass_to(OutputBuffer& out) {
        if (!spilled.empty()) out.sputn(spilled.data(), static_cast<std::streamsize>(spilled.size()));
        out.sputn(pbase(), static_cast<std::streamsize>(pptr() - pbase()));
        spilled.clear();
        setp(pbase(), epptr());
    }

protected:
    void write_out(const char* data, size_t size) override { spilled.append(data, size); }
};

// Tasks each thread may have done or in hand beyond the one being written:
// the blocks in memory, which at 10 MB of source count against the tree's.
constexpr size_t ahead = 1;

// Workers that start with the writing; more start while the writer finds
// its next block not ready. Where the writing is the slow part (a file), a
// few keep up with it, and more would only wait.
constexpr size_t first_workers = 4;

}  // namespace

bool write(size_t count, unsigned threads, const std::function<void(size_t, OutputBuffer&)>& render,
           const std::function<void(OutputBuffer&)>& open, OutputBuffer& out) {
    const size_t most_workers = std::max<size_t>(1, std::min<size_t>(threads, count));
    // Each block made by the first task that needs it.
    threads::OrderedHandoff<std::unique_ptr<Block>> blocks(count, std::min(most_workers * ahead, count));
    auto make = [&](size_t task) {
        std::unique_ptr<Block>& block = blocks.slot(task);
        if (!block) block = std::make_unique<Block>();
        render(task, *block);
    };
    const threads::Crew::Work work = [&](size_t task) {
        // A worker mostly waits for the writer, for the block to be free.
        if (!blocks.wait_for_room(task)) return;
        std::exception_ptr failure;
        try {
            make(task);
        } catch (...) {
            failure = std::current_exception();
        }
        blocks.ready(task, failure);
    };
    // Workers (the writer not counted), each on a stack as deep as a walk on
    // one thread finds.
    threads::Crew::Options options;
    options.stack_bytes = deep_stack::fresh_stack_size();
    options.start = first_workers;
    threads::Crew crew(most_workers + 1, options);
    // Not one worker to be had: the caller writes on its own thread.
    if (crew.helpers() == 0) return false;
    crew.start(count, work);
    open(out);

    // The writer makes a task itself when no worker has taken it (none was
    // free); its walk guards its own stack, as on one thread.
    auto make_here = [&](size_t task) { return crew.run_here(task); };
    for (size_t task = 0; task < count; ++task) {
        // About to wait for its next block with less than half the window in
        // hand: one more worker.
        if (!blocks.is_ready(task) && crew.taken() - task <= blocks.bound() / 2) crew.grow();
        Block& block = *blocks.next(make_here);
        block.pass_to(out);
        blocks.pop();
    }
    crew.finish();
    return true;
}

}  // namespace ordered_blocks
