// The table of the names in scope while the program is analysed.
#ifndef SYSY_NAME_TABLE_H
#define SYSY_NAME_TABLE_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "semantic_model.h"

namespace sysy {

// The names in scope and what each means now: one entry a name, kept when
// the name goes out of scope (its symbol then no_id), so that a block's
// names come and go without memory being taken or given back. Open
// addressing over the entries, a slot 4 bytes, at most half full.
class NameTable {
public:
    static uint32_t hash(std::string_view name) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
        return h;
    }
    // The entry of `name`, or none.
    uint32_t find(std::string_view name, uint32_t h) const {
        if (slots_.empty()) return none;
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            uint32_t e = slots_[i];
            if (e == none) return none;
            const Entry& entry = entries_[e];
            if (entry.hash == h && entry.key == name) return e;
        }
    }
    // The entry of `key` (a name that outlives the table), made if need be.
    uint32_t insert(std::string_view key, uint32_t h) {
        uint32_t e = find(key, h);
        return e != none ? e : add(key, h);
    }
    // The entry of `key`, which has none yet.
    uint32_t add(std::string_view key, uint32_t h) {
        if ((entries_.size() + 1) * 2 > slots_.size()) grow();
        const uint32_t e = uint32_t(entries_.size());
        entries_.push_back({key, h, no_id});
        place(e);
        return e;
    }
    // What an entry's name means now (set), or no_id (got).
    void set(uint32_t entry, SymbolId symbol) { entries_[entry].symbol = symbol; }
    SymbolId symbol(uint32_t entry) const { return entry == none ? no_id : entries_[entry].symbol; }
    // Every name with the symbol it means now.
    template <class F> void for_each_visible(F&& f) const {
        for (const Entry& e : entries_)
            if (e.symbol != no_id) f(e.key, e.symbol);
    }
    void reserve(size_t names) {
        entries_.reserve(names);
        while (slots_.size() < names * 2) grow();
    }
    static constexpr uint32_t none = UINT32_MAX;

private:
    struct Entry {
        std::string_view key;
        uint32_t hash;
        SymbolId symbol;
    };
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;

    void place(uint32_t e) {
        size_t mask = slots_.size() - 1;
        size_t i = entries_[e].hash & mask;
        while (slots_[i] != none) i = (i + 1) & mask;
        slots_[i] = e;
    }
    void grow() {
        slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, none);
        for (uint32_t e = 0; e < entries_.size(); ++e) place(e);
    }
};

}  // namespace sysy

#endif
