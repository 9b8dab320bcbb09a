/*
 * Keeps, for each large entry, a list of inflate checkpoints at growing uncompressed positions, so
 * a read can restart near an offset rather than at the entry's start. New indexes take a
 * process-wide initial spacing. NextTarget gives the next position wanted, and AtOrBefore finds
 * the nearest point at or before an offset; its binary search needs points added in ascending
 * order. When an index fills up, it halves its points and doubles its spacing. CheckpointCache
 * keeps up to kMaxIndexedEntries indexes by key and replaces the least recently used one.
 */
#include "quenzil/archive/zip_checkpoints.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace zipformat {

namespace {
std::atomic<uint32_t> initialSpacing{kDefaultCheckpointSpacing};
}  // namespace

void SetInitialCheckpointSpacing(uint32_t bytes) {
    // Zero restores the default; the value only affects indexes created later.
    initialSpacing.store(bytes == 0 ? kDefaultCheckpointSpacing : bytes, std::memory_order_relaxed);
}

uint32_t InitialCheckpointSpacing() { return initialSpacing.load(std::memory_order_relaxed); }

// A spacing of at least 1 makes each target lie beyond the last point.
CheckpointIndex::CheckpointIndex(uint32_t spacing) : spacing_(std::max<uint32_t>(spacing, 1)) {}

uint32_t CheckpointIndex::NextTarget() const {
    const uint64_t last = points_.empty() ? 0 : points_.back().uncompressed;
    // With no points the first target is the spacing itself; a sum past the 32-bit range is
    // clamped to its maximum.
    return uint32_t(std::min<uint64_t>(last + spacing_, std::numeric_limits<uint32_t>::max()));
}

void CheckpointIndex::Add(InflateCheckpoint point) {
    points_.push_back(std::move(point));
    if (points_.size() < kMaxCheckpoints) return;
    // Keep the second, fourth, ... point: about twice the spacing apart, the
    // last point (the furthest reached) among them.
    size_t kept = 0;
    // Points at 1, 2, 3 and 4 MiB with a spacing of 1 MiB leave 2 and 4 MiB, with a spacing of 2
    // MiB.
    for (size_t i = 1; i < points_.size(); i += 2) points_[kept++] = std::move(points_[i]);
    points_.resize(kept);
    spacing_ = spacing_ > std::numeric_limits<uint32_t>::max() / 2 ? std::numeric_limits<uint32_t>::max()
                                                                     : spacing_ * 2;
}

const InflateCheckpoint* CheckpointIndex::AtOrBefore(uint32_t offset) const {
    // Finds the first point past offset, so the one before it is the last at or before offset. For
    // points at 100 and 200, an offset of 150 gives 100 and an offset of 50 gives nullptr.
    auto after = std::upper_bound(points_.begin(), points_.end(), offset,
                                  [](uint32_t value, const InflateCheckpoint& point) {
                                      return value < point.uncompressed;
                                  });
    return after == points_.begin() ? nullptr : &*(after - 1);
}

CheckpointIndex* CheckpointCache::IndexFor(uint64_t key, uint32_t entrySize) {
    // Each call advances the clock, so lastUse orders slots by their most recent lookup.
    ++clock_;
    for (Slot& slot : slots_) {
        if (slot.key == key) {
            slot.lastUse = clock_;
            return slot.index.get();
        }
    }
    const uint32_t spacing = InitialCheckpointSpacing();
    // An entry no larger than the spacing gets no index and is not cached, so each open of it
    // scans the slots again.
    if (entrySize <= spacing) return nullptr;
    auto index = std::make_unique<CheckpointIndex>(spacing);
    if (slots_.size() < kMaxIndexedEntries) {
        slots_.push_back(Slot{key, clock_, std::move(index)});
        return slots_.back().index.get();
    }
    // With every slot taken, the least recently used slot's index is destroyed and replaced.
    Slot& oldest = *std::min_element(slots_.begin(), slots_.end(),
                                     [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
    oldest = Slot{key, clock_, std::move(index)};
    return oldest.index.get();
}

}  // namespace zipformat
