#pragma once
// Search for the end-of-central-directory record.

#include "quenzil/archive/zip/zip_stream.h"

#include <cstdint>

namespace quenzil::zip {

// Scans the last 0xFFFF bytes of the file (all of a smaller one) backwards in
// overlapping 1028-byte windows for an end-record signature in either form; the
// match nearest the end wins. A match at file offset 0 counts as none, so a file
// holding nothing but an end record is not an archive. False when not found or
// a read fails.
bool FindEndRecord(ZipStream& file, uint64_t fileSize, uint64_t* position);

// The fields of an end record that the reader uses.
struct EndRecordFields {
    uint16_t thisDisk = 0;
    uint16_t directoryDisk = 0;
    uint16_t entriesOnDisk = 0;
    uint16_t entriesTotal = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
    // True when the archive lies on one disk: both disk numbers 0 and the
    // entry counts agree.
    bool SingleDisk() const { return thisDisk == 0 && directoryDisk == 0 && entriesOnDisk == entriesTotal; }
};

// Reads the fields of the kEndRecordSize bytes of an end record.
EndRecordFields DecodeEndRecord(const uint8_t* record);

}  // namespace quenzil::zip
