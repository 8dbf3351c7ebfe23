// RapidJSON with stacks that have their capacity from the start.
//
// RapidJSON 1.1.0's internal stack begins as a null pointer and decides
// whether to grow by adding to it (internal/stack.h:117), which clang's
// -fsanitize=pointer-overflow reports as "applying non-zero offset to null
// pointer" at the first value pushed. These types take a stack allocator of
// their own, whose stack is allocated when it is made; include this header
// before any other RapidJSON header and use the types below instead of
// rapidjson::Document, StringBuffer and Writer. A deep copy of an object or
// an array (Value(value, allocator), CopyFrom) still goes through a document
// of RapidJSON's default stack: copy member by member instead.
#ifndef SYSY_RAPIDJSON_STACK_H
#define SYSY_RAPIDJSON_STACK_H

#include <rapidjson/allocators.h>
#include <rapidjson/internal/stack.h>

#include <cstddef>
#include <new>
#include <utility>

namespace sysy_json {
struct StackAllocator : rapidjson::CrtAllocator {};
}  // namespace sysy_json

RAPIDJSON_NAMESPACE_BEGIN
namespace internal {

template <> class Stack<sysy_json::StackAllocator> {
public:
    using Allocator = sysy_json::StackAllocator;

    Stack(Allocator* allocator, size_t capacity) : allocator_(allocator) {
        if (!allocator_) allocator_ = own_ = new Allocator();
        capacity_ = capacity > 0 ? capacity : 256;
        stack_ = static_cast<char*>(allocator_->Malloc(capacity_));
        if (!stack_) throw std::bad_alloc();
    }
    Stack(Stack&& other) noexcept { take(other); }
    Stack& operator=(Stack&& other) noexcept {
        if (this != &other) {
            destroy();
            take(other);
        }
        return *this;
    }
    ~Stack() { destroy(); }
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    void Swap(Stack& other) noexcept {
        std::swap(allocator_, other.allocator_);
        std::swap(own_, other.own_);
        std::swap(stack_, other.stack_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    void Clear() { size_ = 0; }
    void ShrinkToFit() {}

    template <typename T> void Reserve(size_t count = 1) {
        size_t need = size_ + sizeof(T) * count;
        if (need <= capacity_) return;
        size_t grown = capacity_ + (capacity_ + 1) / 2;
        size_t capacity = grown > need ? grown : need;
        char* moved = static_cast<char*>(allocator_->Realloc(stack_, capacity_, capacity));
        if (!moved) throw std::bad_alloc();
        stack_ = moved;
        capacity_ = capacity;
    }
    template <typename T> T* Push(size_t count = 1) {
        Reserve<T>(count);
        return PushUnsafe<T>(count);
    }
    template <typename T> T* PushUnsafe(size_t count = 1) {
        T* at = reinterpret_cast<T*>(stack_ + size_);
        size_ += sizeof(T) * count;
        return at;
    }
    template <typename T> T* Pop(size_t count) {
        size_ -= sizeof(T) * count;
        return reinterpret_cast<T*>(stack_ + size_);
    }
    template <typename T> T* Top() { return reinterpret_cast<T*>(stack_ + size_ - sizeof(T)); }
    template <typename T> const T* Top() const { return reinterpret_cast<const T*>(stack_ + size_ - sizeof(T)); }
    template <typename T> T* End() { return reinterpret_cast<T*>(stack_ + size_); }
    template <typename T> const T* End() const { return reinterpret_cast<const T*>(stack_ + size_); }
    template <typename T> T* Bottom() { return reinterpret_cast<T*>(stack_); }
    template <typename T> const T* Bottom() const { return reinterpret_cast<const T*>(stack_); }

    bool HasAllocator() const { return allocator_ != nullptr; }
    Allocator& GetAllocator() { return *allocator_; }
    bool Empty() const { return size_ == 0; }
    size_t GetSize() const { return size_; }
    size_t GetCapacity() const { return capacity_; }

private:
    Allocator* allocator_ = nullptr;
    Allocator* own_ = nullptr;
    char* stack_ = nullptr;
    size_t size_ = 0, capacity_ = 0;

    void take(Stack& other) {
        allocator_ = other.allocator_;
        own_ = other.own_;
        stack_ = other.stack_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.allocator_ = other.own_ = nullptr;
        other.stack_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    void destroy() {
        Allocator::Free(stack_);
        delete own_;
    }
};

}  // namespace internal
RAPIDJSON_NAMESPACE_END

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sysy_json {
using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>, StackAllocator>;
using Value = Document::ValueType;
using StringBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, StackAllocator>;
template <class Output>
using Writer = rapidjson::Writer<Output, rapidjson::UTF8<>, rapidjson::UTF8<>, StackAllocator>;
}  // namespace sysy_json

#endif
