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

// An open-addressing index over a list of nodes, 4 bytes a slot, at most
// half full: where in the list a node is.
class NodeIndex {
public:
    static constexpr uint32_t none = UINT32_MAX;

    void build(const std::vector<const TreeNode*>& nodes) {
        slots_.assign(slots_for(nodes.size()), none);
        size_t mask = slots_.size() - 1;
        for (size_t k = 0; k < nodes.size(); ++k) {
            size_t i = hash(nodes[k]) & mask;
            while (slots_[i] != none && nodes[slots_[i]] != nodes[k]) i = (i + 1) & mask;
            slots_[i] = uint32_t(k);  // a later entry for a node wins
        }
    }
    // The position of `node` in `nodes` (the list it was built over), or none.
    uint32_t find(const std::vector<const TreeNode*>& nodes, const TreeNode* node) const {
        if (slots_.empty()) return none;
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(node) & mask;; i = (i + 1) & mask) {
            uint32_t at = slots_[i];
            if (at == none || nodes[at] == node) return at;
        }
    }
    size_t bytes() const { return slots_.capacity() * sizeof(uint32_t); }
    static size_t slots_for(size_t entries) {
        size_t slots = 16;
        while (slots < entries * 2) slots *= 2;
        return slots;
    }

private:
    std::vector<uint32_t> slots_;

    static size_t hash(const TreeNode* node) {
        // Nodes are at least 8-byte aligned; mix the rest of the bits.
        uint64_t h = (reinterpret_cast<uintptr_t>(node) >> 3) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 24);
    }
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
        std::call_once(index_->built, [this] { index_->slots.build(nodes_); });
        uint32_t at = index_->slots.find(nodes_, node);
        return at == NodeIndex::none ? nullptr : &facts_[at];
    }
    // Room for `entries` in all, which set() then fills (from several
    // threads, each its own entries).
    void resize(size_t entries) {
        nodes_.resize(entries);
        facts_.resize(entries);
    }
    void set(size_t i, const TreeNode* node, const NodeFacts& facts) {
        nodes_[i] = node;
        facts_[i] = facts;
    }
    size_t size() const { return nodes_.size(); }
    const TreeNode* node(size_t i) const { return nodes_[i]; }
    const NodeFacts& facts(size_t i) const { return facts_[i]; }
    // What it takes: the facts, and the index once built.
    size_t bytes() const {
        return nodes_.capacity() * sizeof(const TreeNode*) + facts_.capacity() * sizeof(NodeFacts) +
               index_->slots.bytes();
    }
    // The bytes of the index once built, built or not.
    size_t index_bytes() const { return NodeIndex::slots_for(nodes_.size()) * sizeof(uint32_t); }

private:
    struct Index {
        std::once_flag built;
        NodeIndex slots;
    };
    std::vector<const TreeNode*> nodes_;
    std::vector<NodeFacts> facts_;
    std::shared_ptr<Index> index_;
};

// Where each parenthesised expression leads: the node that holds its facts
// (through the wrappers and the parentheses inside it), so that a query on
// any node of a deep nest of parentheses takes a few steps, not the nest's
// depth. Filled while the program is analysed, indexed when it is done.
class ParenTable {
public:
    // `target` null: the chain ends at a missing child.
    void add(const TreeNode* paren, const TreeNode* target) {
        parens_.push_back(paren);
        targets_.push_back(target);
    }
    // The last one added, which is the one innermost in a chain being
    // followed while it is analysed; null when there is none.
    const TreeNode* last() const { return parens_.empty() ? nullptr : parens_.back(); }
    const TreeNode* last_target() const { return targets_.back(); }
    void append(ParenTable&& other) {
        parens_.insert(parens_.end(), other.parens_.begin(), other.parens_.end());
        targets_.insert(targets_.end(), other.targets_.begin(), other.targets_.end());
    }
    void build_index() { index_.build(parens_); }
    // Whether `paren` was noted, and then its target.
    bool find(const TreeNode* paren, const TreeNode*& target) const {
        uint32_t at = index_.find(parens_, paren);
        if (at == NodeIndex::none) return false;
        target = targets_[at];
        return true;
    }
    size_t bytes() const {
        return (parens_.capacity() + targets_.capacity()) * sizeof(const TreeNode*) + index_.bytes();
    }

private:
    std::vector<const TreeNode*> parens_, targets_;
    NodeIndex index_;
};

}  // namespace sysy

#endif
