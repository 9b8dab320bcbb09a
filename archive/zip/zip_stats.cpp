/*
 * Keeps process-wide counts of entry opens and produced bytes. The record layer adds to them and
 * tests read them back. The atomics are relaxed, so the counts are exact but order no other
 * memory.
 */
#include "quenzil/archive/zip/zip_stats.h"

#include <atomic>

namespace {
std::atomic<uint64_t> entryOpens{0};
std::atomic<uint64_t> bytesProduced{0};
}  // namespace

uint64_t ZipEntryOpenCount() { return entryOpens.load(std::memory_order_relaxed); }

uint64_t ZipBytesProduced() { return bytesProduced.load(std::memory_order_relaxed); }

namespace quenzil::zip {
void CountEntryOpen() { entryOpens.fetch_add(1, std::memory_order_relaxed); }
void CountBytesProduced(uint64_t count) { bytesProduced.fetch_add(count, std::memory_order_relaxed); }
}  // namespace quenzil::zip
