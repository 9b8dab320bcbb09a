#pragma once
// Checkpoints of entries read from a container: points from which an entry can
// be read on without inflating (or copying) everything before them. A deflated
// entry's point holds the compressed position at a deflate block boundary, the
// bits of the last byte inflate had not used yet, and the 32 KiB of
// uncompressed bytes before it (the dictionary inflate resumes with); every
// point also holds the CRC-32 of the bytes before it, so a read resumed from a
// point still checks the whole entry when it delivers the entry's last byte.
//
// Memory is bounded: an entry keeps at most kMaxCheckpoints points, doubling
// their spacing (dropping every other point) when full, and a container keeps
// the points of at most kMaxIndexedEntries entries.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quenzil::zip {

// One point of an entry.
struct InflateCheckpoint {
    uint32_t uncompressed = 0;    // entry bytes before the point
    uint32_t compressed = 0;      // compressed bytes wholly or partly used before it
    uint8_t unusedBits = 0;       // high bits of the last of those bytes not yet used (0..7)
    uint32_t crc = 0;             // CRC-32 of the entry's first `uncompressed` bytes
    std::vector<uint8_t> window;  // up to 32 KiB of entry bytes before the point
};

// Points kept per entry before their spacing doubles.
constexpr size_t kMaxCheckpoints = 64;
// Entries whose points a container keeps; the least recently opened goes first.
constexpr size_t kMaxIndexedEntries = 4;
// Spacing of an entry's first points, in uncompressed bytes.
constexpr uint32_t kDefaultCheckpointSpacing = 1u << 20;

// The points of one entry, in increasing position, each at least the spacing
// after the one before it.
class CheckpointIndex {
public:
    // No points yet; the first is wanted at spacing bytes (at least 1).
    explicit CheckpointIndex(uint32_t spacing);

    // The position from which the next point is wanted: the spacing after the
    // last point (after the entry's start when there is none), at most 2^32-1.
    uint32_t NextTarget() const;
    // Appends point, whose position must be at or past NextTarget(). When the
    // index is then full, every other point is dropped and the spacing doubles.
    void Add(InflateCheckpoint point);
    // The last point at or before offset; null when there is none.
    const InflateCheckpoint* AtOrBefore(uint32_t offset) const;

    // Points held.
    size_t Count() const { return _points.size(); }
    // Current spacing.
    uint32_t Spacing() const { return _spacing; }

private:
    std::vector<InflateCheckpoint> _points;
    uint32_t _spacing;
};

// The indexes of the entries of one container, keyed by the position of each
// entry's central header (unique within a container).
class CheckpointCache {
public:
    // Entries indexed start with points spacing bytes apart (at least 1).
    explicit CheckpointCache(uint32_t spacing = kDefaultCheckpointSpacing) : _spacing(spacing) {}

    // The index of the entry at key, made when absent (replacing the least
    // recently used one when kMaxIndexedEntries are kept). Entries no larger
    // than the spacing get none: null. Throws std::bad_alloc.
    CheckpointIndex* IndexFor(uint64_t key, uint32_t entrySize);

private:
    struct Slot {
        uint64_t key = 0;
        uint64_t lastUse = 0;
        std::unique_ptr<CheckpointIndex> index;
    };
    uint32_t _spacing;
    std::vector<Slot> _slots;
    uint64_t _clock = 0;
};

}  // namespace quenzil::zip
