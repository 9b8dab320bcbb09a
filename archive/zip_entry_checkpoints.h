#pragma once
// Taking a checkpoint of an entry being read (restarting from one is
// unzSeekCurrentFile, archive/zip_records.h).

#include <cstdint>

namespace quenzil::zip {

struct ReadEntry;

// Adds a point at uncompressed position to the entry's index: the compressed
// bytes used so far, unusedBits of the last of them, the entry's CRC so far
// (which must cover every byte before position) and, for a deflated entry,
// inflate's dictionary. The entry must have an index. False when memory fails.
bool TakeCheckpoint(ReadEntry& entry, uint32_t position, int unusedBits);

}  // namespace quenzil::zip
