// Memory for syntax tree nodes and for the control blocks of the handles that
// own them: millions of small blocks, taken while a tree is built and seldom
// given back before the process ends.
#ifndef SYSY_NODE_MEMORY_H
#define SYSY_NODE_MEMORY_H

#include <cstddef>

// Each thread carves blocks from large runs of its own, so taking one costs a
// few instructions and no lock, and a tree lies in memory about in the order
// in which it is built and printed. A block given back is kept for the next
// one of its size. Blocks outlive the drivers and the threads that took them
// and may be given back by any thread; what a thread holds when it ends is
// handed on to the threads after it. Memory is never returned to the system.
namespace node_memory {

// A block of at least `size` bytes, aligned to 8 (std::bad_alloc when none).
void* allocate(std::size_t size);

// Gives back a block that allocate(size) returned, with the same size.
void deallocate(void* block, std::size_t size) noexcept;

}  // namespace node_memory

// A standard allocator over node memory, for the control blocks of handles.
template <class T> struct NodeAllocator {
    using value_type = T;
    NodeAllocator() = default;
    template <class U> NodeAllocator(const NodeAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(node_memory::allocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { node_memory::deallocate(block, n * sizeof(T)); }
};

template <class T, class U> bool operator==(const NodeAllocator<T>&, const NodeAllocator<U>&) { return true; }
template <class T, class U> bool operator!=(const NodeAllocator<T>&, const NodeAllocator<U>&) { return false; }

#endif
