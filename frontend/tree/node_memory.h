// Memory for syntax tree nodes and for the counts of the handles that own
// them: millions of small blocks, taken while a tree is built and seldom
// given back before the process ends.
#ifndef SYSY_NODE_MEMORY_H
#define SYSY_NODE_MEMORY_H

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <typeinfo>

// Each thread carves blocks from large runs of its own, so taking one costs a
// few instructions and no lock, and a tree lies in memory about in the order
// in which it is built and printed. A block given back is kept for the next
// one of its size. Blocks outlive the drivers and the threads that took them
// and may be given back by any thread; what a thread holds when it ends is
// handed on to the threads after it. Memory is never returned to the system.
//
// Once a program has taken a few megabytes, a thread of node memory's own
// readies the next pieces of the runs (the system's first touch of a page is
// the costly part of fresh memory) while the builder fills the current one.
namespace node_memory {

// Every block has this many bytes in front of it that belong to it: share()
// builds the count of a node's handle there, so that a node and its count
// are one block.
constexpr std::size_t room = 16;

// A block of at least `size` bytes, aligned to 8, with `room` bytes in front
// (std::bad_alloc when none).
void* allocate(std::size_t size);

// Gives back a block that allocate(size) returned, with the same size.
void deallocate(void* block, std::size_t size) noexcept;

// A handle that owns `node`, a node of exactly class T from TreeNode's
// operator new (that is, from allocate()); null stays empty. Nothing is
// allocated: the handle's count goes into the room in front of the node,
// and the last handle destroys the node and gives back the block. Never
// throws where the standard library builds its counts as expected (checked
// once); elsewhere the count is a block of its own.
template <class T> std::shared_ptr<T> share(T* node);

namespace detail {

// The node that share() is wrapping on this thread.
inline thread_local void* adopting = nullptr;

// True when std::allocate_shared puts its object `room` bytes into the
// block it asks for and builds it through the allocator's construct(), as
// libstdc++ does: then a count can be built around a node already made.
bool probe_counts();
inline bool counts_fit() {
    static const bool fit = probe_counts();
    return fit;
}

// The allocator with which share() calls std::allocate_shared: the block it
// gives is the node's own, room included, and the node is there already.
template <class T, class Node> struct Adopter {
    using value_type = T;
    Adopter() = default;
    template <class U> Adopter(const Adopter<U, Node>&) {}
    T* allocate(std::size_t) {
        static_assert(alignof(T) <= 8, "node memory aligns blocks to 8 bytes");
        if (sizeof(T) != room + sizeof(Node)) std::abort();  // counts_fit() rules this out
        return static_cast<T*>(static_cast<void*>(static_cast<char*>(adopting) - room));
    }
    void deallocate(T* block, std::size_t) noexcept {
        node_memory::deallocate(reinterpret_cast<char*>(block) + room, sizeof(Node));
    }
    // The node is built already; where it stands is checked once by counts_fit().
    template <class U> void construct(U*) noexcept {}
};
template <class T, class U, class N> bool operator==(const Adopter<T, N>&, const Adopter<U, N>&) { return true; }
template <class T, class U, class N> bool operator!=(const Adopter<T, N>&, const Adopter<U, N>&) { return false; }

}  // namespace detail
}  // namespace node_memory

// A standard allocator over node memory, for the control blocks of handles
// where a count cannot share its node's block.
template <class T> struct NodeAllocator {
    using value_type = T;
    NodeAllocator() = default;
    template <class U> NodeAllocator(const NodeAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(node_memory::allocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { node_memory::deallocate(block, n * sizeof(T)); }
};

template <class T, class U> bool operator==(const NodeAllocator<T>&, const NodeAllocator<U>&) { return true; }
template <class T, class U> bool operator!=(const NodeAllocator<T>&, const NodeAllocator<U>&) { return false; }

template <class T> std::shared_ptr<T> node_memory::share(T* node) {
    if (!node) return nullptr;
    // A node of a class derived from T is larger than the count's block
    // says; it keeps a count of its own.
    if (detail::counts_fit() && typeid(*node) == typeid(T)) {
        detail::adopting = node;
        // The node's members were written before the count is built around
        // them; nothing may take those writes for dead.
        asm volatile("" : : "r"(node) : "memory");
        std::shared_ptr<T> handle = std::allocate_shared<T>(detail::Adopter<T, T>());
        asm volatile("" : : "r"(node) : "memory");
        return handle;
    }
    return std::shared_ptr<T>(node, std::default_delete<T>(), NodeAllocator<T>());
}

#endif
