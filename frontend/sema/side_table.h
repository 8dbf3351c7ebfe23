// The facts the model keeps on nodes, keyed by node. While the program is
// analysed they are only appended (20 bytes each, in the order the walk
// finishes the nodes); the first query builds the index over them, 4 bytes
// a slot, at most half full. A run that only wants the messages never pays
// for the index.
#ifndef SYSY_SIDE_TABLE_H
#define SYSY_SIDE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TreeNode;

namespace sysy {

struct NodeFacts {
    uint32_t type = UINT32_MAX;    // the expression's type (its id), with the flags below
    uint32_t symbol = UINT32_MAX;  // the symbol it names or declares; a string's index
    uint32_t value = 0;            // the constant value's bits

    static constexpr uint32_t has_value = 1u << 31;
    static constexpr uint32_t type_mask = ~has_value;
};

class SideTable {
public:
    SideTable() : index_(std::make_shared<Index>()) {}

    // Notes the facts of `node`, which has none yet.
    void add(const TreeNode* node, const NodeFacts& facts) {
        nodes_.push_back(node);
        facts_.push_back(facts);
    }
    void reserve(size_t entries) {
        nodes_.reserve(entries);
        facts_.reserve(entries);
    }
    // The facts of `node`, or null. Safe from several threads at once.
    const NodeFacts* find(const TreeNode* node) const {
        std::call_once(index_->built, [this] { build(); });
        const std::vector<uint32_t>& slots = index_->slots;
        if (slots.empty()) return nullptr;
        size_t mask = slots.size() - 1;
        for (size_t i = hash(node) & mask;; i = (i + 1) & mask) {
            uint32_t at = slots[i];
            if (at == empty) return nullptr;
            if (nodes_[at] == node) return &facts_[at];
        }
    }
    size_t size() const { return nodes_.size(); }
    const TreeNode* node(size_t i) const { return nodes_[i]; }
    const NodeFacts& facts(size_t i) const { return facts_[i]; }
    // What it takes: the facts, and the index once built.
    size_t bytes() const {
        return nodes_.capacity() * sizeof(const TreeNode*) + facts_.capacity() * sizeof(NodeFacts) +
               index_->slots.capacity() * sizeof(uint32_t);
    }
    // The bytes of the index once built, built or not.
    size_t index_bytes() const {
        size_t slots = 16;
        while (slots < nodes_.size() * 2) slots *= 2;
        return slots * sizeof(uint32_t);
    }

private:
    static constexpr uint32_t empty = UINT32_MAX;
    struct Index {
        std::once_flag built;
        std::vector<uint32_t> slots;
    };
    std::vector<const TreeNode*> nodes_;
    std::vector<NodeFacts> facts_;
    std::shared_ptr<Index> index_;

    static size_t hash(const TreeNode* node) {
        // Nodes are at least 8-byte aligned; mix the rest of the bits.
        uint64_t h = (reinterpret_cast<uintptr_t>(node) >> 3) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 24);
    }
    void build() const {
        size_t size = 16;
        while (size < nodes_.size() * 2) size *= 2;
        std::vector<uint32_t>& slots = index_->slots;
        slots.assign(size, empty);
        size_t mask = size - 1;
        for (size_t k = 0; k < nodes_.size(); ++k) {
            size_t i = hash(nodes_[k]) & mask;
            while (slots[i] != empty && nodes_[slots[i]] != nodes_[k]) i = (i + 1) & mask;
            slots[i] = uint32_t(k);  // a later entry for a node wins
        }
    }
};

}  // namespace sysy

#endif
