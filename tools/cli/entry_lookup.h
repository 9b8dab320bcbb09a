#pragma once
// The entries of a container by name, for checking blob values against them.

#include "quenzil/archive/zip/zip_name_fold.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenzil::cli {

// The entries by name, ASCII case ignored as the container compares names
// (quenzil/archive/zip/zip_name_fold.h), in
// an open-addressing table: a blob value's entry costs one look-up, so a
// document with many values is checked in time linear in entries plus values.
// Each slot holds part of its name's hash and where the name and size lie in
// one packed block, so a look-up touches two places in memory. The hash is
// seeded per table, so names chosen to share slots cannot make probes long.
class EntryLookup {
public:
    struct Found {
        std::string_view name;
        uint32_t size;
    };

    // Indexes entries, each with a name and a size, in directory order.
    template <typename Entries>
    explicit EntryLookup(const Entries& entries) {
        Reserve(entries.size());
        for (const auto& entry : entries) Add(entry.name, entry.size);
    }

    uint64_t Hash(std::string_view name) const {
        uint64_t hash = quenzil::zip::FoldedNameKey(name) ^ _seed;
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdull;
        hash ^= hash >> 33;
        return hash;
    }

    // Asks the processor for what a look-up of hash reads first: its home
    // slot, then (once that is at hand) the record the slot points to. A
    // batch of look-ups prefetched so waits for memory once, not per value.
    void PrefetchSlot(uint64_t hash) const {
        __builtin_prefetch(&_slots[size_t(hash) & (_slots.size() - 1)]);
    }
    void PrefetchRecord(uint64_t hash) const {
        const Slot& slot = _slots[size_t(hash) & (_slots.size() - 1)];
        if (slot.record != kEmpty) __builtin_prefetch(_records.data() + slot.record);
    }

    // The first entry in directory order named name (whose Hash is hash);
    // nothing when none is.
    std::optional<Found> Find(std::string_view name) const { return Find(name, Hash(name)); }
    std::optional<Found> Find(std::string_view name, uint64_t hash) const {
        for (size_t at = size_t(hash) & (_slots.size() - 1);; at = (at + 1) & (_slots.size() - 1)) {
            const Slot& slot = _slots[at];
            if (slot.record == kEmpty) return std::nullopt;
            if (Holds(slot, hash, name)) {
                Found found{Name(slot), 0};
                std::memcpy(&found.size, _records.data() + slot.record, 4);
                return found;
            }
        }
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    void Reserve(size_t entries);
    // Adds an entry unless one of its name is there: the first one in
    // directory order is the one found.
    void Add(std::string_view name, uint32_t size);
    struct Slot {
        uint32_t tag;     // the hash's high half
        uint32_t record;  // offset in _records: size (4 bytes), name length (2), name; kEmpty: none
    };

    std::string_view Name(const Slot& slot) const {
        uint16_t length;
        std::memcpy(&length, _records.data() + slot.record + 4, 2);
        return std::string_view(_records).substr(slot.record + 6, length);
    }
    bool Holds(const Slot& slot, uint64_t hash, std::string_view name) const {
        return slot.tag == uint32_t(hash >> 32) && quenzil::zip::FoldedNamesEqual(Name(slot), name);
    }

    uint64_t _seed = 0;
    std::vector<Slot> _slots;
    std::string _records;
};

}  // namespace quenzil::cli
