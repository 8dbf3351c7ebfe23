// A walk deeper than one stack where no thread can be had (the process
// limit reached): the calling thread itself switches to each fresh stack
// and back, an exception from the deepest level reaches the caller, and
// the caller's own stack limit is as it was.
#include <gtest/gtest.h>

#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "deep_stack.h"
#include "test_support.h"

namespace {

struct Deepest {};

struct Descent {
    pthread_t caller;
    bool throws = true;
    // Throw from the first level on this many stacks past the caller's
    // (-1: from the deepest level).
    int throw_after = -1;
    const char* last_frame = nullptr;
    int switches = 0;        // levels whose frame is far from the one above
    bool elsewhere = false;  // a level ran on another thread
};

int descend(int levels, Descent& d) {
    const char* frame = static_cast<const char*>(__builtin_frame_address(0));
    if (d.last_frame) {
        // A level takes some 100 bytes; a new stack begins at least the
        // margin (256 KiB) away from where the last one was left.
        intptr_t apart = d.last_frame - frame;
        if (apart < 0 || apart > (intptr_t(64) << 10)) ++d.switches;
    }
    d.last_frame = frame;
    if (!pthread_equal(pthread_self(), d.caller)) d.elsewhere = true;
    if (d.throws && (levels == 0 || (d.throw_after >= 0 && d.switches >= d.throw_after))) throw Deepest{};
    if (levels == 0) return 0;
    int result = 0;
    ensure_stack([&] { result = descend(levels - 1, d) + 1; });
    return result;
}

// What the child found, as its exit status.
enum Found { walked = 0, threads_to_be_had = 77, no_nobody = 78, not_thrown = 1, other_thread = 2, one_stack = 3, limit_moved = 4 };

int walk_without_threads() {
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return no_nobody;
    rlimit one{1, 1};
    setrlimit(RLIMIT_NPROC, &one);
    pthread_t probe;
    if (pthread_create(&probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
        pthread_join(probe, nullptr);
        return threads_to_be_had;
    }
    const char* limit_before = deep_stack::limit ? deep_stack::limit : deep_stack::find_limit();
    // Some 100 bytes a level: several fresh stacks of 64 MiB (256 MiB
    // under the sanitizer, whose frames are larger).
    const int levels = 3000000;
    Descent deep{pthread_self()};
    deep.throws = false;
    if (descend(levels, deep) != levels || deep.switches < 2) return one_stack;
    // AddressSanitizer cannot follow an exception out of a stack used past
    // 64 MiB (its issue 189), on a thread of its own or not: there, the
    // exception starts just past the first switch.
    Descent thrown{pthread_self()};
    if (testing_support::address_sanitizer) thrown.throw_after = 1;
    bool caught = false;
    try {
        descend(levels, thrown);
    } catch (const Deepest&) {
        caught = true;
    }
    if (!caught) return not_thrown;
    if (deep.elsewhere || thrown.elsewhere) return other_thread;
    if (deep_stack::limit != limit_before || deep_stack::low()) return limit_moved;
    return walked;
}

TEST(DeepStack, WithoutThreadsTheCallingThreadSwitchesStacksItself) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(walk_without_threads());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) == threads_to_be_had) GTEST_SKIP() << "RLIMIT_NPROC does not hold this user's threads";
    if (WEXITSTATUS(status) == no_nobody) GTEST_SKIP() << "a child of root cannot become the user nobody";
    EXPECT_EQ(WEXITSTATUS(status), walked) << "1: nothing thrown, 2: another thread, 3: not through several stacks, 4: limit moved";
}

}  // namespace
