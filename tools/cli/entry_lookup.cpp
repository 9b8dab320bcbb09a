/*
 * Fills the table that EntryLookup probes: Reserve seeds the hash and sizes the slots, and Add
 * places each name by linear probing and appends its record.
 */
#include "tools/cli/entry_lookup.h"

#include <chrono>
#include <cstring>

namespace quenzil::cli {

void EntryLookup::Reserve(size_t entries) {
    _seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            uint64_t(reinterpret_cast<uintptr_t>(this));
    // A power of two (for the mask) at least twice the entries, so probes meet an empty slot; 20
    // entries give 64.
    size_t count = 16;
    while (count < entries * 2) count *= 2;
    _slots.assign(count, Slot{0, kEmpty});
}

void EntryLookup::Add(std::string_view name, uint32_t size) {
    const uint64_t hash = Hash(name);
    const size_t mask = _slots.size() - 1;
    size_t at = size_t(hash) & mask;
    while (_slots[at].record != kEmpty && !Holds(_slots[at], hash, name)) at = (at + 1) & mask;
    if (_slots[at].record != kEmpty) return;
    _slots[at] = Slot{uint32_t(hash >> 32), uint32_t(_records.size())};
    char head[6];
    std::memcpy(head, &size, 4);
    const uint16_t length = uint16_t(name.size());  // names are at most 0xFFFF bytes
    std::memcpy(head + 4, &length, 2);
    _records.append(head, sizeof head).append(name);
}

}  // namespace quenzil::cli
