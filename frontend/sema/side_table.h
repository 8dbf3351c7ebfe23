// A table keyed by node: open addressing on the node's address, 20 bytes a
// slot (the key and three 32-bit fields), at most three quarters full.
#ifndef SYSY_SIDE_TABLE_H
#define SYSY_SIDE_TABLE_H

#include <cstddef>
#include <cstdint>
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
    // The facts of `node`, made empty when it had none.
    NodeFacts& at(const TreeNode* node) {
        if ((count_ + 1) * 4 > keys_.size() * 3) grow();
        size_t i = slot(node);
        if (!keys_[i]) {
            keys_[i] = node;
            ++count_;
        }
        return facts_[i];
    }
    const NodeFacts* find(const TreeNode* node) const {
        if (keys_.empty()) return nullptr;
        size_t i = slot(node);
        return keys_[i] ? &facts_[i] : nullptr;
    }
    size_t size() const { return count_; }
    size_t bytes() const { return keys_.capacity() * sizeof(const TreeNode*) + facts_.capacity() * sizeof(NodeFacts); }
    void reserve(size_t entries) {
        while (entries * 4 > keys_.size() * 3) grow();
    }

private:
    std::vector<const TreeNode*> keys_;
    std::vector<NodeFacts> facts_;
    size_t count_ = 0;

    size_t slot(const TreeNode* node) const {
        size_t mask = keys_.size() - 1;
        // Nodes are at least 8-byte aligned; mix the rest of the bits.
        uint64_t h = reinterpret_cast<uintptr_t>(node) >> 3;
        h *= 0x9E3779B97F4A7C15ull;
        size_t i = size_t(h >> 20) & mask;
        while (keys_[i] && keys_[i] != node) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<const TreeNode*> old_keys = std::move(keys_);
        std::vector<NodeFacts> old_facts = std::move(facts_);
        size_t size = old_keys.empty() ? 64 : old_keys.size() * 2;
        keys_.assign(size, nullptr);
        facts_.assign(size, NodeFacts{});
        for (size_t i = 0; i < old_keys.size(); ++i) {
            if (!old_keys[i]) continue;
            size_t j = slot(old_keys[i]);
            keys_[j] = old_keys[i];
            facts_[j] = old_facts[i];
        }
    }
};

}  // namespace sysy

#endif
