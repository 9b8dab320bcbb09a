#pragma once
// The reader's id map: the object that the last "id" element of each number
// registered. Documents number their objects upwards from 1, so the map
// starts as a table indexed by id, one pointer per id. The first id that
// would leave that table mostly empty moves every entry into a hash: the
// entries in registration order plus a table of 32-bit slots that index them,
// placed by a mix seeded per map, so that ids chosen to collide cannot make
// lookups slow. Either way an id costs a few bytes and no allocation of its own.

#include "quenzil/platform/api.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class ISAXReference;

class QZ_API MSAXIdMap {
public:
    MSAXIdMap();
    ~MSAXIdMap();
    MSAXIdMap(const MSAXIdMap&) = delete;
    MSAXIdMap& operator=(const MSAXIdMap&) = delete;

    // Sets the entry for id to object (null is a value like any other),
    // replacing an earlier entry for id. Throws std::bad_alloc.
    void Set(uint32_t id, ISAXReference* object);
    // True and out := the entry for id; false and out untouched when id has none.
    bool Find(uint32_t id, ISAXReference*& out) const;
    // Number of ids that have an entry.
    std::size_t Size() const { return _size; }
    // Removes every entry and gives the memory back.
    void Clear();
    // Slots that finding every entry once visits, together: the number of
    // entries in table form; in hash form, more by the distance of each
    // entry from its home slot.
    uint64_t ProbeCount() const;

    // Calls visit(id, object) once for every entry, in no particular order.
    template <class Visit>
    void ForEach(Visit visit) const {
        if (_hashed) {
            for (std::size_t i = 0; i < _entryCount; ++i)
                visit(_entries.get()[i].id, _entries.get()[i].object);
            return;
        }
        for (std::size_t id = 0; id < _denseLength; ++id) {
            ISAXReference* const object = _dense.get()[id];
            if (object != Absent()) visit(static_cast<uint32_t>(id), object);
        }
    }

private:
    struct FreeDeleter {
        void operator()(void* block) const { std::free(block); }
    };
    struct Entry {
        uint32_t id;
        ISAXReference* object;
    };

    // The value of a table cell whose id has no entry: an address no object has.
    static ISAXReference* Absent();
    void SetHashed(uint32_t id, ISAXReference* object);
    // Moves the table's entries into the hash (once; the map stays hashed).
    void SwitchToHash();
    // Rebuilds the slot table for at least `entries` entries.
    void RebuildSlots(std::size_t entries);
    // Index of the slot that holds id, or of the empty slot where it belongs.
    std::size_t SlotOf(uint32_t id) const;

    // Table form: cell id holds the object or Absent(); _denseLength cells are
    // in use, _denseCapacity allocated (grown by realloc, so cells beyond the
    // ones in use cost address space, not memory).
    std::unique_ptr<ISAXReference*, FreeDeleter> _dense;
    std::size_t _denseLength = 0;
    std::size_t _denseCapacity = 0;
    // Hash form: entries in registration order, and slots holding entry
    // index + 1 (0 = empty), a power of two in number, at most 3/4 full.
    bool _hashed = false;
    std::unique_ptr<Entry, FreeDeleter> _entries;
    std::size_t _entryCount = 0;
    std::size_t _entryCapacity = 0;
    std::unique_ptr<uint32_t, FreeDeleter> _slots;
    std::size_t _slotMask = 0;
    std::size_t _size = 0;
    // Mixed into every id before it is placed in the hash.
    uint64_t _seed;
};
