#pragma once
// Checkpoints of an entry being read: which positions the entry's index wants
// a point at, and taking it there (restarting from one is unzSeekCurrentFile,
// archive/zip/zip_records.h).

#include <cstdint>

namespace quenzil::zip {

struct ReadEntry;

// Bytes the entry may make from position on before its index wants a point:
// 0 when it wants one right there, UINT32_MAX when it wants none (no index, no
// further point can be taken, the entry failed, or position is at its end).
uint32_t BytesToNextCheckpoint(const ReadEntry& entry, uint32_t position);

// Takes the point the index wants at position, where the entry's CRC covers
// every byte before it: a deflate block boundary (unusedBits of the last
// compressed byte used are still unused; lastBlock when the block ahead is the
// stream's last) or any byte of a stored entry. When none can be taken there
// (the stream's last block, memory fails), the entry wants no further points.
void TakeWantedCheckpoint(ReadEntry& entry, uint32_t position, int unusedBits, bool lastBlock);

}  // namespace quenzil::zip
