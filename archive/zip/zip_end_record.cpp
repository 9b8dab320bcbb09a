/*
 * Finds and decodes the end-of-central-directory record by scanning backwards from the end of the
 * file through a small stack buffer.
 */
#include "quenzil/archive/zip/zip_end_record.h"

#include "quenzil/archive/zip/zip_byte_cursor.h"

#include <algorithm>

namespace quenzil::zip {

bool FindEndRecord(ZipStream& file, uint64_t fileSize, uint64_t* position) {
    constexpr uint64_t kMaxBack = 0xFFFF;
    constexpr uint32_t kStep = 1024;
    constexpr uint32_t kWindow = kStep + 4;

    const uint64_t maxBack = std::min(kMaxBack, fileSize);
    uint8_t window[kWindow];
    uint64_t back = 4;
    while (back < maxBack) {
        // Each 1028-byte window reaches 1024 bytes further back, so consecutive windows share 4
        // bytes and a signature spanning their seam is still seen.
        back = std::min(back + kStep, maxBack);
        const uint64_t readPosition = fileSize - back;
        const uint32_t readSize = uint32_t(std::min<uint64_t>(kWindow, fileSize - readPosition));
        if (!file.ReadAt(readPosition, window, readSize)) return false;
        // Scanning from the window's last 4-byte start down to 0 returns the match nearest the
        // file end first.
        for (uint32_t i = readSize >= 4 ? readSize - 4 + 1 : 0; i-- > 0;) {
            if (IsSignature(window + i, kEndRecordKind)) {
                const uint64_t found = readPosition + i;
                if (found == 0) return false;
                *position = found;
                return true;
            }
        }
    }
    return false;
}

EndRecordFields DecodeEndRecord(const uint8_t* record) {
    ByteCursor cursor(record, kEndRecordSize);
    // Skips the 4-byte signature; the fields follow in record order.
    cursor.Skip(4);
    EndRecordFields fields;
    fields.thisDisk = cursor.U16();
    fields.directoryDisk = cursor.U16();
    fields.entriesOnDisk = cursor.U16();
    fields.entriesTotal = cursor.U16();
    fields.directorySize = cursor.U32();
    fields.directoryOffset = cursor.U32();
    return fields;
}

}  // namespace quenzil::zip
