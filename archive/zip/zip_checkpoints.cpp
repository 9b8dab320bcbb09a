/*
 * Keeps read checkpoints per entry and a small per-container cache of those lists. CheckpointIndex
 * holds points sorted by uncompressed position, tells the reader where the next one is wanted, and
 * halves itself when full. CheckpointCache hands out one index per key and evicts the slot with
 * the oldest use stamp, taken from a counter bumped on every lookup.
 */
#include "quenzil/archive/zip/zip_checkpoints.h"

#include <algorithm>
#include <limits>

namespace quenzil::zip {

CheckpointIndex::CheckpointIndex(uint32_t spacing) : _spacing(std::max<uint32_t>(spacing, 1)) {}

uint32_t CheckpointIndex::NextTarget() const {
    const uint64_t last = _points.empty() ? 0 : _points.back().uncompressed;
    // The sum is taken in 64 bits so it cannot wrap: for example, last 0xFFFFFF00 plus 1 MiB
    // clamps to 0xFFFFFFFF.
    return uint32_t(std::min<uint64_t>(last + _spacing, std::numeric_limits<uint32_t>::max()));
}

void CheckpointIndex::Add(InflateCheckpoint point) {
    _points.push_back(std::move(point));
    if (_points.size() < kMaxCheckpoints) return;
    // Keep the second, fourth, ... point: about twice the spacing apart, the
    // last point (the furthest reached) among them.
    size_t kept = 0;
    // With 64 points, indices 1, 3, …, 63 move to 0..31, so the newest point stays last.
    for (size_t i = 1; i < _points.size(); i += 2) _points[kept++] = std::move(_points[i]);
    _points.resize(kept);
    // Doubling saturates at 2^32-1 rather than wrapping to a smaller spacing.
    _spacing = _spacing > std::numeric_limits<uint32_t>::max() / 2 ? std::numeric_limits<uint32_t>::max()
                                                                   : _spacing * 2;
}

const InflateCheckpoint* CheckpointIndex::AtOrBefore(uint32_t offset) const {
    // upper_bound relies on the points staying sorted; the point just before the first one past
    // offset is the last at or before it.
    auto after = std::upper_bound(
        _points.begin(), _points.end(), offset,
        [](uint32_t value, const InflateCheckpoint& point) { return value < point.uncompressed; });
    return after == _points.begin() ? nullptr : &*(after - 1);
}

CheckpointIndex* CheckpointCache::IndexFor(uint64_t key, uint32_t entrySize) {
    ++_clock;
    for (Slot& slot : _slots) {
        if (slot.key == key) {
            slot.lastUse = _clock;
            return slot.index.get();
        }
    }
    // Only a new entry is checked against the size limit, because its first target is the spacing
    // itself.
    if (entrySize <= _spacing) return nullptr;
    auto index = std::make_unique<CheckpointIndex>(_spacing);
    if (_slots.size() < kMaxIndexedEntries) {
        _slots.push_back(Slot{key, _clock, std::move(index)});
        return _slots.back().index.get();
    }
    Slot& oldest = *std::min_element(_slots.begin(), _slots.end(),
                                     [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
    oldest = Slot{key, _clock, std::move(index)};
    return oldest.index.get();
}

}  // namespace quenzil::zip
