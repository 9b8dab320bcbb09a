// Reading handle: the current entry's local header as it is recorded.

#include "quenzil/archive/zip/zip_local_header.h"

#include "quenzil/archive/zip/zip_byte_cursor.h"
#include "quenzil/archive/zip/zip_handles.h"

namespace quenzil::zip {

int ReadCurrentLocalHeader(unzFile file, LocalHeaderFacts* facts) {
    if (file == nullptr || facts == nullptr) return UNZ_PARAMERROR;
    if (!file->currentValid) return UNZ_END_OF_LIST_OF_FILE;
    const uint64_t position = file->bytesBefore + file->current.localHeaderOffset;
    uint8_t header[kLocalHeaderSize];
    if (!file->file.ReadAt(position, header, sizeof header) || !IsSignature(header, kLocalHeaderKind))
        return UNZ_BADZIPFILE;
    ByteCursor cursor(header, sizeof header);
    cursor.Skip(6);  // signature, version needed
    const uint16_t flag = cursor.U16();
    cursor.Skip(18);  // method, DOS time and date, CRC-32, sizes
    const uint16_t nameLength = cursor.U16();
    if (cursor.Failed()) return UNZ_BADZIPFILE;
    std::string name(nameLength, '\0');
    if (nameLength != 0 && !file->file.ReadAt(position + kLocalHeaderSize, name.data(), nameLength))
        return UNZ_BADZIPFILE;
    facts->flag = flag;
    facts->name = std::move(name);
    return UNZ_OK;
}

}  // namespace quenzil::zip
