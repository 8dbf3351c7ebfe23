// Running code that recurses as deep as the tree on a stack sized for it.
#ifndef SYSY_DEEP_STACK_H
#define SYSY_DEEP_STACK_H

#include <cstddef>
#include <functional>
#include <string>

// The stack that printing or walking a tree built from `source_bytes` bytes of
// source text can need: each byte nests the tree at most a few levels deeper.
size_t stack_bytes_for_source(size_t source_bytes);

// Runs `work` on a new thread with a stack of `bytes` bytes and waits for it.
// The stack is reserved address space; pages are committed only as the
// recursion reaches them. Returns false, with the reason in `error`, when the
// stack or the thread cannot be had; `work` has not run then. An exception
// that leaves `work` is thrown on to the caller.
bool run_with_stack(size_t bytes, const std::function<void()>& work, std::string& error);

#endif
