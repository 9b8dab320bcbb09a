#include "quenzil/reader/sax_id_map.h"

#include <atomic>
#include <chrono>
#include <new>
#include <random>

namespace {

// The table form may hold up to this many cells beyond twice the number of
// entries; an id past that switches to the hash.
constexpr std::size_t kDenseSlack = 4096;

// The most entries the hash can index with its 32-bit slots.
constexpr std::size_t kMaxHashedEntries = UINT32_MAX - 1;

char g_absentCell;

// Grows block to hold at least needed elements (doubling), keeping its
// contents. realloc lets a large block grow in place without a copy.
template <class T, class Deleter>
void Reserve(std::unique_ptr<T, Deleter>& block, std::size_t& capacity, std::size_t needed) {
    if (needed <= capacity) return;
    std::size_t grown = capacity < 1024 ? 1024 : capacity * 2;
    if (grown < needed) grown = needed;
    if (grown > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* moved = std::realloc(block.get(), grown * sizeof(T));
    if (moved == nullptr) throw std::bad_alloc();
    (void)block.release();
    block.reset(static_cast<T*>(moved));
    capacity = grown;
}

// A seed for a new map. Each map mixes its ids with its own seed, so no set
// of ids chosen in advance shares home slots in every map: a random start
// taken once per process, stepped for every map.
uint64_t NewSeed() {
    static const uint64_t start = [] {
        uint64_t bits = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            bits ^= (uint64_t{device()} << 32) | device();
        } catch (...) {
            // No random device: the clock alone still varies between runs.
        }
        return bits;
    }();
    static std::atomic<uint64_t> maps{0};
    return start + maps.fetch_add(1, std::memory_order_relaxed) * 0x9e3779b97f4a7c15ULL;
}

// Spreads ids over the slots: the seed, then a mix in which every input bit
// reaches every output bit, so sequential ids land far apart and ids that
// collide in one map do not in another.
std::size_t Mix(uint32_t id, uint64_t seed) {
    uint64_t x = uint64_t{id} ^ seed;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return std::size_t(x ^ (x >> 31));
}

}  // namespace

MSAXIdMap::MSAXIdMap() : _seed(NewSeed()) {}
MSAXIdMap::~MSAXIdMap() = default;

ISAXReference* MSAXIdMap::Absent() { return reinterpret_cast<ISAXReference*>(&g_absentCell); }

void MSAXIdMap::Clear() {
    _dense.reset();
    _denseLength = _denseCapacity = 0;
    _hashed = false;
    _entries.reset();
    _entryCount = _entryCapacity = 0;
    _slots.reset();
    _slotMask = 0;
    _size = 0;
}

void MSAXIdMap::Set(uint32_t id, ISAXReference* object) {
    if (_hashed) {
        SetHashed(id, object);
        return;
    }
    if (id < _denseLength) {
        ISAXReference*& cell = _dense.get()[id];
        if (cell == Absent()) ++_size;
        cell = object;
        return;
    }
    // After this entry, size + 1 entries would share id + 1 cells (counted in
    // 64 bits: id + 1 overflows a 32-bit size_t).
    if (uint64_t{id} + 1 > 2 * (uint64_t{_size} + 1) + kDenseSlack) {
        SwitchToHash();
        SetHashed(id, object);
        return;
    }
    const std::size_t length = std::size_t{id} + 1;
    Reserve(_dense, _denseCapacity, length);
    ISAXReference** cells = _dense.get();
    for (std::size_t i = _denseLength; i < id; ++i) cells[i] = Absent();
    cells[id] = object;
    _denseLength = length;
    ++_size;
}

bool MSAXIdMap::Find(uint32_t id, ISAXReference*& out) const {
    if (!_hashed) {
        if (id >= _denseLength || _dense.get()[id] == Absent()) return false;
        out = _dense.get()[id];
        return true;
    }
    const uint32_t slot = _slots.get()[SlotOf(id)];
    if (slot == 0) return false;
    out = _entries.get()[slot - 1].object;
    return true;
}

std::size_t MSAXIdMap::SlotOf(uint32_t id) const {
    const uint32_t* slots = _slots.get();
    const Entry* entries = _entries.get();
    for (std::size_t at = Mix(id, _seed) & _slotMask;; at = (at + 1) & _slotMask) {
        if (slots[at] == 0 || entries[slots[at] - 1].id == id) return at;
    }
}

void MSAXIdMap::SetHashed(uint32_t id, ISAXReference* object) {
    std::size_t at = SlotOf(id);
    uint32_t& found = _slots.get()[at];
    if (found != 0) {
        _entries.get()[found - 1].object = object;
        return;
    }
    if (_entryCount >= kMaxHashedEntries) throw std::bad_alloc();
    Reserve(_entries, _entryCapacity, _entryCount + 1);
    _entries.get()[_entryCount] = Entry{id, object};
    ++_entryCount;
    if (_entryCount * 4 > (_slotMask + 1) * 3) {
        try {
            RebuildSlots(_entryCount);  // places the new entry too
        } catch (...) {
            --_entryCount;
            throw;
        }
    } else {
        _slots.get()[at] = static_cast<uint32_t>(_entryCount);
    }
    ++_size;
}

void MSAXIdMap::SwitchToHash() {
    Reserve(_entries, _entryCapacity, _size + 1);
    Entry* entries = _entries.get();
    ISAXReference* const* cells = _dense.get();
    for (std::size_t id = 0; id < _denseLength; ++id) {
        if (cells[id] != Absent()) entries[_entryCount++] = Entry{static_cast<uint32_t>(id), cells[id]};
    }
    try {
        RebuildSlots(_entryCount + 1);
    } catch (...) {
        _entryCount = 0;  // the table still holds everything
        throw;
    }
    _dense.reset();
    _denseLength = _denseCapacity = 0;
    _hashed = true;
}

void MSAXIdMap::RebuildSlots(std::size_t entries) {
    std::size_t count = 64;
    while (count * 3 < entries * 4 + 4) count *= 2;  // at most 3/4 full after the next insert
    // The entries alone rebuild the slots; the old ones stay until the new
    // table exists, so a failed allocation leaves the map as it was.
    void* block = std::calloc(count, sizeof(uint32_t));
    if (block == nullptr) throw std::bad_alloc();
    _slots.reset(static_cast<uint32_t*>(block));
    _slotMask = count - 1;
    uint32_t* slots = _slots.get();
    const Entry* all = _entries.get();
    for (std::size_t i = 0; i < _entryCount; ++i) {
        std::size_t at = Mix(all[i].id, _seed) & _slotMask;
        while (slots[at] != 0) at = (at + 1) & _slotMask;
        slots[at] = static_cast<uint32_t>(i + 1);
    }
}

uint64_t MSAXIdMap::ProbeCount() const {
    if (!_hashed) return _size;
    uint64_t probes = 0;
    const uint32_t* slots = _slots.get();
    for (std::size_t at = 0; at <= _slotMask; ++at) {
        if (slots[at] == 0) continue;
        const std::size_t home = Mix(_entries.get()[slots[at] - 1].id, _seed) & _slotMask;
        probes += ((at - home) & _slotMask) + 1;
    }
    return probes;
}
