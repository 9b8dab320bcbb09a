#pragma once
// Counters of the zip record layer, for tests that check how often entries are
// opened and how much of them is inflated.

#include <cstdint>

// Number of successful unzOpenCurrentFile calls in this process so far.
uint64_t ZipEntryOpenCount();
// Uncompressed bytes inflated or copied out of entries in this process so far.
uint64_t ZipBytesProduced();

namespace quenzil::zip {
// Adds one to the entry-open count; called by the record layer only.
void CountEntryOpen();
// Adds count to the bytes produced; called by the record layer only.
void CountBytesProduced(uint64_t count);
}  // namespace quenzil::zip
