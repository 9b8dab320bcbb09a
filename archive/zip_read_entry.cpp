// Reading handle: opening, reading and closing the current entry.

#include "quenzil/archive/zip_byte_cursor.h"
#include "quenzil/archive/zip_crc32.h"
#include "quenzil/archive/zip_entry_checkpoints.h"
#include "quenzil/archive/zip_handles.h"
#include "quenzil/archive/zip_stats.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

using quenzil::zip::ByteCursor;
using quenzil::zip::ReadEntry;

namespace {

// Checks the current entry's local header against its directory header and
// returns the file position of its data, or 0 with a code in *result.
uint64_t CheckLocalHeader(unz_archive& archive, int* result) {
    *result = UNZ_BADZIPFILE;
    const unz_file_info& info = archive.current.info;
    const uint64_t headerPosition = archive.bytesBefore + archive.current.localHeaderOffset;
    if (headerPosition > archive.endRecordPosition ||
        archive.endRecordPosition - headerPosition < quenzil::zip::kLocalHeaderSize)
        return 0;

    uint8_t header[quenzil::zip::kLocalHeaderSize];
    if (!archive.file.ReadAt(headerPosition, header, sizeof header)) {
        // A read that failed says nothing about the entry: not a damaged header.
        *result = UNZ_ERRNO;
        return 0;
    }
    if (!quenzil::zip::IsSignature(header, quenzil::zip::kLocalHeaderKind)) return 0;
    ByteCursor cursor(header, sizeof header);
    cursor.Skip(4);
    cursor.U16();  // version needed
    const uint16_t flag = cursor.U16();
    const uint16_t method = cursor.U16();
    cursor.U32();  // DOS time and date
    const uint32_t crc = cursor.U32();
    const uint32_t compressedSize = cursor.U32();
    const uint32_t uncompressedSize = cursor.U32();
    const uint16_t nameLength = cursor.U16();
    const uint16_t extraLength = cursor.U16();
    if (cursor.Failed()) return 0;

    if (method != info.compression_method) return 0;
    if (method != Z_STORED_METHOD && method != Z_DEFLATED_METHOD) return 0;
    if ((flag & 8) == 0 && (crc != info.crc || compressedSize != info.compressed_size ||
                            uncompressedSize != info.uncompressed_size))
        return 0;
    if (nameLength != info.size_filename) return 0;
    // A stored entry delivers its compressed bytes as they are.
    if (method == Z_STORED_METHOD && info.compressed_size != info.uncompressed_size) return 0;

    const uint64_t dataPosition = headerPosition + quenzil::zip::kLocalHeaderSize + nameLength + extraLength;
    if (dataPosition > archive.endRecordPosition ||
        archive.endRecordPosition - dataPosition < info.compressed_size)
        return 0;
    *result = UNZ_OK;
    return dataPosition;
}

// Refills the entry's input buffer from the file; false on a failed read.
bool Refill(unz_archive& archive, ReadEntry& entry) {
    const uint32_t count = std::min(entry.compressedLeft, quenzil::zip::kIoBufferSize);
    if (!archive.file.ReadAt(entry.dataPosition, entry.input.data(), count)) return false;
    entry.dataPosition += count;
    entry.compressedLeft -= count;
    entry.inputNext = 0;
    entry.inputAvailable = count;
    return true;
}

// Counts delivered bytes.
void Deliver(ReadEntry& entry, uint32_t count, uint32_t* produced) {
    *produced += count;
    entry.uncompressedLeft -= count;
}

// Inflate's status when it can make no progress because the compressed data
// ran out before the deflate stream ended.
constexpr int kNoProgress = 1000;  // apart from every zlib status

// After an inflate call that stopped at a block boundary: takes the checkpoint
// the entry's index wants there, or gives up on further points when none can
// be taken (past the last block, at the entry's end, out of memory), so the
// next call does not stop at the same boundary again.
void AtBlockBoundary(ReadEntry& entry, uint32_t position, int dataType) {
    const bool lastBlock = (dataType & 64) != 0;
    if (lastBlock || position >= entry.uncompressedSize ||
        !quenzil::zip::TakeCheckpoint(entry, position, dataType & 7))
        entry.checkpointsDone = true;
}

// Inflates into target until capacity bytes came, the deflate stream ended
// (Z_STREAM_END), the data ran out (kNoProgress) or an error occurred (its
// negative code; -1 for a failed read). *made is the count produced; the
// entry's CRC and count of bytes produced include them. With takeCheckpoints,
// inflate stops at the first block boundary past each position the entry's
// checkpoint index wants, and a point is taken there.
int Inflate(unz_archive& archive, ReadEntry& entry, uint8_t* target, uint32_t capacity, uint32_t* made,
            bool takeCheckpoints) {
    z_stream& z = entry.stream;
    z.next_out = target;
    z.avail_out = capacity;
    uint8_t* unsummed = target;  // first byte not yet in entry.crc
    int result = Z_OK;
    while (z.avail_out > 0) {
        if (entry.inputAvailable == 0 && entry.compressedLeft > 0 && !Refill(archive, entry)) {
            result = UNZ_ERRNO;
            break;
        }
        z.next_in = entry.input.data() + entry.inputNext;
        z.avail_in = entry.inputAvailable;
        const bool wantPoint = takeCheckpoints && entry.checkpoints != nullptr && !entry.checkpointsDone &&
                               entry.produced + (capacity - z.avail_out) >= entry.checkpoints->NextTarget();
        int status = inflate(&z, wantPoint ? Z_BLOCK : Z_SYNC_FLUSH);
        const uint32_t used = entry.inputAvailable - z.avail_in;
        entry.inputNext += used;
        entry.inputAvailable -= used;
        if (status >= 0 && z.msg != nullptr) status = Z_DATA_ERROR;
        // Bit 128 of data_type: inflate stands before the next block header.
        if (wantPoint && (status == Z_OK || status == Z_BUF_ERROR) && (z.data_type & 128) != 0) {
            entry.crc = quenzil::zip::Crc32(entry.crc, unsummed, size_t(z.next_out - unsummed));
            unsummed = z.next_out;
            AtBlockBoundary(entry, entry.produced + (capacity - z.avail_out), z.data_type);
        }
        if (status == Z_OK) continue;
        if (status == Z_BUF_ERROR) {
            if (entry.inputAvailable == 0 && entry.compressedLeft == 0) {
                result = kNoProgress;
                break;
            }
            continue;
        }
        result = status == Z_STREAM_END || status < 0 ? status : Z_DATA_ERROR;
        break;
    }
    *made = capacity - z.avail_out;
    entry.crc = quenzil::zip::Crc32(entry.crc, unsummed, size_t(z.next_out - unsummed));
    entry.produced += *made;
    quenzil::zip::CountBytesProduced(*made);
    return result;
}

// Copies room bytes of a stored entry to out; UNZ_OK or a negative code.
// Copies stop at each position the entry's checkpoint index wants, to take a
// point there.
int ReadStored(unz_archive& archive, ReadEntry& entry, uint8_t* out, uint32_t room, uint32_t* produced) {
    while (*produced < room) {
        if (entry.inputAvailable == 0 && entry.compressedLeft > 0 && !Refill(archive, entry))
            return UNZ_ERRNO;
        if (entry.inputAvailable == 0) return Z_DATA_ERROR;  // sizes were checked equal
        uint32_t count = std::min(entry.inputAvailable, room - *produced);
        const bool indexing = entry.checkpoints != nullptr && !entry.checkpointsDone;
        if (indexing && entry.checkpoints->NextTarget() > entry.produced)
            count = std::min(count, entry.checkpoints->NextTarget() - entry.produced);
        std::memcpy(out + *produced, entry.input.data() + entry.inputNext, count);
        entry.crc = quenzil::zip::Crc32(entry.crc, out + *produced, count);
        entry.inputNext += count;
        entry.inputAvailable -= count;
        entry.produced += count;
        Deliver(entry, count, produced);
        quenzil::zip::CountBytesProduced(count);
        if (indexing && entry.produced >= entry.checkpoints->NextTarget() &&
            (entry.produced >= entry.uncompressedSize ||
             !quenzil::zip::TakeCheckpoint(entry, entry.produced, 0)))
            entry.checkpointsDone = true;
    }
    return UNZ_OK;
}

// Inflates the next block of a deflated entry into target, at most capacity
// bytes. A failure is not returned but held in the entry, behind the bytes
// that did come, so it surfaces only when a caller needs more than those.
void InflateBlock(unz_archive& archive, ReadEntry& entry, uint8_t* target, uint32_t capacity,
                  uint32_t* made) {
    const int status = Inflate(archive, entry, target, capacity, made, true);
    if (status == Z_STREAM_END) {
        entry.streamEnded = true;
    } else if (status == kNoProgress) {
        // The compressed data ran out before the deflate stream ended.
        entry.heldError = Z_DATA_ERROR;
    } else if (status != Z_OK) {
        entry.heldError = status;
    }
}

// Delivers room bytes of a deflated entry to out; UNZ_OK, or a negative code
// when the bytes cannot all come: damaged or cut data, or a stream that ends
// before the size the directory records.
int ReadDeflated(unz_archive& archive, ReadEntry& entry, uint8_t* out, uint32_t room, uint32_t* produced) {
    while (*produced < room) {
        // Bytes inflated ahead go first.
        if (entry.outputAvailable > 0) {
            const uint32_t count = std::min(entry.outputAvailable, room - *produced);
            std::memcpy(out + *produced, entry.output.data() + entry.outputNext, count);
            entry.outputNext += count;
            entry.outputAvailable -= count;
            Deliver(entry, count, produced);
            continue;
        }
        if (entry.heldError != 0) return entry.heldError;
        if (entry.streamEnded) return Z_DATA_ERROR;

        // Large requests are inflated in place. Small ones go through the
        // entry's output buffer, so zlib works on large blocks whatever the
        // caller's chunk size (small output blocks cost zlib extra window copies).
        uint32_t made = 0;
        if (room - *produced >= quenzil::zip::kInflateBufferSize) {
            InflateBlock(archive, entry, out + *produced, room - *produced, &made);
            Deliver(entry, made, produced);
        } else {
            InflateBlock(archive, entry, entry.output.data(),
                         std::min(quenzil::zip::kInflateBufferSize, entry.uncompressedLeft), &made);
            entry.outputNext = 0;
            entry.outputAvailable = made;
        }
    }
    return UNZ_OK;
}

// Checks an entry whose bytes have all been delivered: a deflate stream must
// end right there, with nothing more to inflate, and the CRC-32 of the bytes
// must be the recorded one. UNZ_OK or a negative code.
int CheckComplete(unz_archive& archive, ReadEntry& entry) {
    if (entry.method == Z_DEFLATED_METHOD && !entry.streamEnded) {
        if (entry.heldError != 0) return entry.heldError;
        uint8_t extra = 0;
        uint32_t made = 0;
        const int status = Inflate(archive, entry, &extra, 1, &made, false);
        if (status == Z_STREAM_END && made == 0) {
            entry.streamEnded = true;
        } else {
            // More data than recorded, a cut stream or damage behind the last byte.
            return status < 0 ? status : Z_DATA_ERROR;
        }
    }
    return entry.crc == entry.expectedCrc ? UNZ_OK : UNZ_CRCERROR;
}

}  // namespace

int unzOpenCurrentFile(unzFile file) {
    if (file == nullptr || !file->currentValid) return UNZ_PARAMERROR;
    file->entry.reset();

    int result = UNZ_OK;
    const uint64_t dataPosition = CheckLocalHeader(*file, &result);
    if (result != UNZ_OK) return result;

    const unz_file_info& info = file->current.info;
    std::unique_ptr<ReadEntry> entry(new (std::nothrow) ReadEntry);
    if (!entry) return UNZ_INTERNALERROR;
    try {
        entry->input.resize(quenzil::zip::kIoBufferSize);
    } catch (const std::bad_alloc&) {
        return UNZ_INTERNALERROR;
    }
    entry->method = info.compression_method;
    if (entry->method == Z_DEFLATED_METHOD) {
        const int status = inflateInit2(&entry->stream, -MAX_WBITS);
        if (status != Z_OK) return status == Z_MEM_ERROR ? UNZ_INTERNALERROR : status;
        entry->inflating = true;
        try {
            entry->output.resize(quenzil::zip::kInflateBufferSize);
        } catch (const std::bad_alloc&) {
            return UNZ_INTERNALERROR;
        }
    }
    entry->dataStart = dataPosition;
    entry->dataPosition = dataPosition;
    entry->compressedSize = info.compressed_size;
    entry->compressedLeft = info.compressed_size;
    entry->uncompressedSize = info.uncompressed_size;
    entry->uncompressedLeft = info.uncompressed_size;
    entry->expectedCrc = info.crc;
    entry->crc = crc32(0L, Z_NULL, 0);
    if (file->checkpoints) {
        // Without an index (memory failed) the entry is read as usual.
        try {
            entry->checkpoints = file->checkpoints->IndexFor(file->currentPosition, info.uncompressed_size);
        } catch (const std::bad_alloc&) {
        }
    }
    file->entry = std::move(entry);
    quenzil::zip::CountEntryOpen();
    return UNZ_OK;
}

int unzReadCurrentFile(unzFile file, void* buffer, uint32_t length) {
    if (file == nullptr || !file->entry) return UNZ_PARAMERROR;
    if (length == 0) return 0;
    if (buffer == nullptr) return UNZ_PARAMERROR;
    ReadEntry& entry = *file->entry;
    if (entry.failure != 0) return entry.failure;
    // The count is returned as an int.
    const uint32_t room =
        std::min({length, entry.uncompressedLeft, uint32_t(std::numeric_limits<int>::max())});
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t produced = 0;
    int status = entry.method == Z_STORED_METHOD ? ReadStored(*file, entry, out, room, &produced)
                                                 : ReadDeflated(*file, entry, out, room, &produced);
    // The read that delivers an entry's last byte checks the whole entry.
    if (status == UNZ_OK && entry.uncompressedLeft == 0) status = CheckComplete(*file, entry);
    if (status != UNZ_OK) {
        entry.failure = status;
        return status;
    }
    return int(produced);
}

int unzeof(unzFile file) {
    if (file == nullptr || !file->entry) return UNZ_PARAMERROR;
    return file->entry->uncompressedLeft == 0 ? 1 : 0;
}

int unzCloseCurrentFile(unzFile file) {
    if (file == nullptr || !file->entry) return UNZ_PARAMERROR;
    const ReadEntry& entry = *file->entry;
    const int result = entry.uncompressedLeft == 0 && entry.crc != entry.expectedCrc ? UNZ_CRCERROR : UNZ_OK;
    file->entry.reset();
    return result;
}
