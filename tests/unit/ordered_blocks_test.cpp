// Blocks made on several threads reach the writer in the order of their
// tasks, whatever the threads' pace, the block sizes and the window; a task
// that throws ends the writing after the blocks before it.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ordered_blocks.h"
#include "thread_start.h"
#include "output.h"

namespace {

// What task i writes: its number, then some bytes; now and then a piece
// large enough to bypass a buffer, so that blocks are spilled and written
// past the writer's buffer too.
std::string text_of(size_t task, unsigned seed) {
    std::mt19937 random(seed * 7919 + static_cast<unsigned>(task));
    size_t size = random() % 13 == 0 ? OutputBuffer::small_piece + random() % 5000 : random() % 300;
    return "task " + std::to_string(task) + ":" + std::string(size, static_cast<char>('a' + task % 26)) + "\n";
}

std::string written_by(size_t count, unsigned threads, unsigned seed, bool threaded_expected = true) {
    std::stringbuf sink;
    ForwardingBuffer out(&sink);
    auto open = [](OutputBuffer& o) { o.sputn("open\n", 5); };
    bool threaded = ordered_blocks::write(
        count, threads,
        [&](size_t task, OutputBuffer& block) {
            std::mt19937 random(seed + static_cast<unsigned>(task));
            // Some tasks take long beside the others, so that the workers
            // run ahead of the writer and wait for room, and the writer
            // waits for them.
            if (random() % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 700));
            std::string text = text_of(task, seed);
            block.sputn(text.data(), static_cast<std::streamsize>(text.size()));
        },
        open, out);
    EXPECT_EQ(threaded, threaded_expected);
    out.drain();
    return sink.str();
}

TEST(OrderedBlocks, TheBlocksComeInTheOrderOfTheirTasks) {
    struct Case {
        size_t count;
        unsigned threads;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {3, 8}, {40, 1}, {40, 2}, {300, 3}, {300, 16}, {1000, 7}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        std::string expected = "open\n";
        for (size_t task = 0; task < c.count; ++task) expected += text_of(task, seed);
        std::string got = written_by(c.count, c.threads, seed);
        EXPECT_TRUE(got == expected) << c.count << " tasks on " << c.threads << " threads: " << got.size()
                                     << " bytes of " << expected.size();
        ++seed;
    }
}

// Fewer workers than asked, as under ulimit -u: the bytes are the same; with
// none, nothing is written and the caller writes on its own thread.
TEST(OrderedBlocks, ThreadsThatCannotBeHad) {
    for (long allowed : {0L, 1L, 2L}) {
        threads::refuse_threads_after(allowed);
        std::string got = written_by(300, 8, 5, allowed > 0);
        threads::refuse_threads_after(-1);
        std::string expected = "open\n";
        for (size_t task = 0; task < 300; ++task) expected += text_of(task, 5);
        EXPECT_TRUE(got == (allowed > 0 ? expected : "")) << allowed << " threads: " << got.size() << " bytes";
    }
}

TEST(OrderedBlocks, ATaskThatThrowsEndsTheWritingAfterTheBlocksBeforeIt) {
    for (size_t failing : {size_t(0), size_t(1), size_t(57), size_t(199)}) {
        std::stringbuf sink;
        ForwardingBuffer out(&sink);
        EXPECT_THROW(ordered_blocks::write(
                         200, 6,
                         [&](size_t task, OutputBuffer& block) {
                             if (task == failing) throw std::runtime_error("task failed");
                             std::string text = text_of(task, 3);
                             block.sputn(text.data(), static_cast<std::streamsize>(text.size()));
                         },
                         [](OutputBuffer&) {}, out),
                     std::runtime_error);
        out.drain();
        std::string expected;
        for (size_t task = 0; task < failing; ++task) expected += text_of(task, 3);
        EXPECT_TRUE(sink.str() == expected) << "task " << failing << " failed";
    }
}

}  // namespace
