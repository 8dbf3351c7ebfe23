// Recursion as deep as a tree: walks that recurse once per tree level move
// onto a fresh stack when the one they run on gets low, as clang does.
#ifndef SYSY_DEEP_STACK_H
#define SYSY_DEEP_STACK_H

#include <cstddef>
#include <functional>
#include <string>

namespace deep_stack {

// The lowest address the current thread's frames may use before a walk
// moves on (its stack's end plus a margin); found once per thread.
extern thread_local const char* limit;
const char* find_limit();

// True when the calling thread's stack has less than the margin left.
inline bool low() {
    const char* at_least = limit ? limit : find_limit();
    return static_cast<const char*>(__builtin_frame_address(0)) < at_least;
}

// Runs `work` on a new thread with a fresh stack and waits for it (where no
// thread can be had, this thread switches to the fresh stack and back); an
// exception that leaves `work` is thrown on to the caller. Throws
// std::runtime_error when the stack cannot be had.
void run_on_fresh_stack(const std::function<void()>& work);

// The size of the stack run_on_fresh_stack() gives: a thread made for walks
// as deep as a tree may start on one of this size.
size_t fresh_stack_size();

}  // namespace deep_stack

// Runs `work` here, or on a fresh stack when this one is nearly used up. A
// walk that calls it once per level can go as deep as memory allows.
template <class Work> void ensure_stack(Work&& work) {
    if (deep_stack::low()) {
        deep_stack::run_on_fresh_stack(std::function<void()>(std::ref(work)));
    } else {
        work();
    }
}

// Runs `work` on a new thread with a stack of `bytes` bytes and waits for it.
// The stack is reserved address space; pages are committed only as the
// recursion reaches them. Where no thread can be had, this thread runs `work`
// on that stack itself. Returns false, with the reason in `error`, when the
// stack cannot be had; `work` has not run then. An exception
// that leaves `work` is thrown on to the caller.
bool run_with_stack(size_t bytes, const std::function<void()>& work, std::string& error);

#endif
