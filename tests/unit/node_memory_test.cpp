// Node memory: blocks given back serve later ones, also across the end of a
// thread, and trees outlive the driver and the thread that built them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jobs.h"
#include "node_memory.h"
#include "node_memory_stats.h"
#include "sanitized.h"
#include "driver.h"
#include "syntax_tree.h"
#include "test_support.h"

using testing_support::outline;
using testing_support::temp_file;

#ifdef SYSY_SANITIZED
#define SKIP_WHERE_SANITIZED() GTEST_SKIP() << "instrumented builds take every block from operator new"
#else
#define SKIP_WHERE_SANITIZED() (void)0
#endif

TEST(NodeMemory, AGivenBackBlockServesTheNextOfItsSize) {
    SKIP_WHERE_SANITIZED();
    const struct {
        size_t given, next;
        bool reused;
    } cases[] = {
        {40, 40, true},
        {40, 33, true},   // both round up to 40 bytes
        {24, 24, true},   // a handle's control block
        {40, 48, false},  // another size keeps its own blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " then " << c.next);
        void* given = node_memory::allocate(c.given);
        node_memory::deallocate(given, c.given);
        void* next = node_memory::allocate(c.next);
        EXPECT_EQ(next == given, c.reused);
        node_memory::deallocate(next, c.next);
        if (!c.reused) {  // take the given block back out of the free list
            EXPECT_EQ(node_memory::allocate(c.given), given);
            node_memory::deallocate(given, c.given);
        }
    }
}

TEST(NodeMemory, WhatAThreadHoldsWhenItEndsServesTheNextThread) {
    SKIP_WHERE_SANITIZED();
    void* given = nullptr;
    void* taken = nullptr;
    std::thread([&] {
        given = node_memory::allocate(88);
        node_memory::deallocate(given, 88);
    }).join();
    std::thread([&] { taken = node_memory::allocate(88); }).join();
    EXPECT_EQ(taken, given);
    node_memory::deallocate(taken, 88);
}

TEST(NodeMemory, BlocksOfEverySizeAreSeparate) {
    // Enough blocks to span several runs, some larger than any node.
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t i = 0; i < 40000; ++i) {
        size_t size = 1 + i % 300;
        auto* block = static_cast<unsigned char*>(node_memory::allocate(size));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        std::memset(block, static_cast<int>(i & 0xff), size);
        blocks.emplace_back(block, size);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto [block, size] = blocks[i];
        for (size_t k = 0; k < size; ++k) ASSERT_EQ(block[k], i & 0xff) << "block " << i;
        node_memory::deallocate(block, size);
    }
}

TEST(NodeMemory, ATreeOutlivesItsDriverAndItsThread) {
    // The parse runs on a thread of its own, which has ended by the time
    // parse() returns.
    auto owner = std::make_unique<driver>();
    CompUnit* root = owner->parse(temp_file("int main() { return 1 + 2; }\n"));
    ASSERT_NE(root, nullptr);
    std::shared_ptr<FuncDef> function = root->declDefList.at(0)->funcDef;
    const std::string function_outline = outline(*function, 2);
    owner.reset();
    delete root;  // the last other owner of `function` goes with it
    EXPECT_EQ(function.use_count(), 1);
    EXPECT_EQ(outline(*function, 2), function_outline);
}

// A program whose tree takes some megabytes, of many node sizes.
std::string program_of_functions(int functions) {
    std::string text = "int g[4] = {1, 2, 3, 4};\nconst float h = 1.5;\n";
    for (int i = 0; i < functions; ++i) {
        std::string n = std::to_string(i);
        text += "int f" + n + "(int a, float b[]) {\n  int x = a * " + n + " + g[a % 4];\n  while (x > 0) {\n" +
                "    if (x % 3 == 0 && a != 2) { x = x - 1; continue; } else x = x / 2;\n" +
                "    putfloat(b[x] * h);\n  }\n  return x + f" + std::to_string(i > 0 ? i - 1 : 0) + "(x, b);\n}\n";
    }
    return text;
}

TEST(NodeMemory, ParsingOnSeveralThreadsAgainAndAgainReusesTheTreesGivenBack) {
    SKIP_WHERE_SANITIZED();
    // As a server does: each version of a document parsed on several
    // threads, from a thread of its own, the tree of the one before given
    // back first.
    const std::string text = program_of_functions(4000);
    const sysy::Jobs saved = sysy::jobs();
    sysy::set_jobs({8, true});
    std::vector<size_t> fresh;  // fresh memory taken so far, after each parse
    for (int round = 0; round < 6; ++round) {
        std::thread([&] {
            driver front_end;
            std::unique_ptr<CompUnit> tree(front_end.parse_text(text, "t.sy"));
            ASSERT_NE(tree, nullptr);
        }).join();
        fresh.push_back(node_memory::fresh_bytes());
    }
    sysy::set_jobs(saved);
    // The second parse may still find some blocks held where its threads
    // do not look, and a thread may now and then find none of a size left
    // and take a piece; each parse taking fresh memory for much of its
    // tree, as they did, takes a third of it or more each time.
    EXPECT_LE(fresh[5] - fresh[1], fresh[0] / 2) << "fresh memory after each parse: " << testing::PrintToString(fresh);
}
