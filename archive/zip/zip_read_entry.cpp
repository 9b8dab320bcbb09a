// Reading handle: opening, reading and closing the current entry.

#include "quenzil/archive/zip/zip_byte_cursor.h"
#include "quenzil/archive/zip/zip_crc32.h"
#include "quenzil/archive/zip/zip_entry_checkpoints.h"
#include "quenzil/archive/zip/zip_handles.h"
#include "quenzil/archive/zip/zip_stats.h"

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

// Refills the entry's input buffer from the file; false, with the entry
// failed, when the read fails.
bool Refill(unz_archive& archive, ReadEntry& entry) {
    const uint32_t count = std::min(entry.compressedLeft, quenzil::zip::kIoBufferSize);
    if (!archive.file.ReadAt(entry.dataPosition, entry.input.data(), count)) {
        entry.state.Fail(UNZ_ERRNO);
        return false;
    }
    entry.dataPosition += count;
    entry.compressedLeft -= count;
    entry.inputNext = 0;
    entry.inputAvailable = count;
    return true;
}

// Counts count bytes made at target: the entry's CRC and count of bytes made.
void CountMade(ReadEntry& entry, const uint8_t* target, uint32_t count) {
    entry.crc = quenzil::zip::Crc32(entry.crc, target, count);
    entry.produced += count;
    quenzil::zip::CountBytesProduced(count);
}

// Inflates into target until capacity bytes came, the deflate stream ended or
// the entry failed (damaged data, compressed data that run out before the
// stream ends, a stream that ends before the recorded size, a failed read).
// Returns the count made. Inflate stops at the block boundaries where the
// entry's index wants a point, and the point is taken there.
uint32_t Inflate(unz_archive& archive, ReadEntry& entry, uint8_t* target, uint32_t capacity) {
    z_stream& z = entry.stream;
    z.next_out = target;
    z.avail_out = capacity;
    uint8_t* counted = target;  // first byte not yet counted as made
    bool streamEnded = false;
    while (z.avail_out > 0 && !streamEnded && !entry.state.Failed()) {
        if (entry.inputAvailable == 0 && entry.compressedLeft > 0 && !Refill(archive, entry)) break;
        z.next_in = entry.input.data() + entry.inputNext;
        z.avail_in = entry.inputAvailable;
        const uint32_t position = entry.produced + uint32_t(z.next_out - counted);
        const bool wantPoint = quenzil::zip::BytesToNextCheckpoint(entry, position) == 0;
        int status = inflate(&z, wantPoint ? Z_BLOCK : Z_SYNC_FLUSH);
        const uint32_t used = entry.inputAvailable - z.avail_in;
        entry.inputNext += used;
        entry.inputAvailable -= used;
        if (status >= 0 && z.msg != nullptr) status = Z_DATA_ERROR;
        // Bit 128 of data_type: inflate stands before the next block header.
        if (wantPoint && (status == Z_OK || status == Z_BUF_ERROR) && (z.data_type & 128) != 0) {
            const uint32_t count = uint32_t(z.next_out - counted);
            CountMade(entry, counted, count);
            counted = z.next_out;
            quenzil::zip::TakeWantedCheckpoint(entry, entry.produced, z.data_type & 7,
                                               (z.data_type & 64) != 0);
        }
        if (status == Z_STREAM_END) {
            streamEnded = true;
        } else if (status == Z_BUF_ERROR && entry.inputAvailable == 0 && entry.compressedLeft == 0) {
            entry.state.Fail(Z_DATA_ERROR);  // the data ran out before the stream ended
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            entry.state.Fail(status < 0 ? status : Z_DATA_ERROR);
        }
    }
    const uint32_t count = uint32_t(z.next_out - counted);
    CountMade(entry, counted, count);
    if (streamEnded && entry.produced < entry.uncompressedSize) entry.state.Fail(Z_DATA_ERROR);
    return capacity - z.avail_out;
}

// Copies room bytes of a stored entry to out; false when they cannot all
// come. Copies stop at each position where the entry's index wants a point,
// and the point is taken there.
bool ReadStored(unz_archive& archive, ReadEntry& entry, uint8_t* out, uint32_t room) {
    for (uint32_t filled = 0; filled < room;) {
        if (entry.inputAvailable == 0) {
            if (entry.state.Failed()) return false;
            if (entry.compressedLeft == 0) {
                entry.state.Fail(Z_DATA_ERROR);  // cannot happen: the sizes were checked equal
                return false;
            }
            if (!Refill(archive, entry)) return false;
        }
        const uint32_t count = std::min({entry.inputAvailable, room - filled,
                                         quenzil::zip::BytesToNextCheckpoint(entry, entry.produced)});
        std::memcpy(out + filled, entry.input.data() + entry.inputNext, count);
        CountMade(entry, out + filled, count);
        entry.inputNext += count;
        entry.inputAvailable -= count;
        filled += count;
        if (quenzil::zip::BytesToNextCheckpoint(entry, entry.produced) == 0)
            quenzil::zip::TakeWantedCheckpoint(entry, entry.produced, 0, false);
    }
    return true;
}

// Fills room bytes of a deflated entry into out, from the bytes inflated
// ahead first; false when they cannot all come.
bool ReadDeflated(unz_archive& archive, ReadEntry& entry, uint8_t* out, uint32_t room) {
    for (uint32_t filled = 0; filled < room;) {
        if (entry.outputAvailable > 0) {
            const uint32_t count = std::min(entry.outputAvailable, room - filled);
            std::memcpy(out + filled, entry.output.data() + entry.outputNext, count);
            entry.outputNext += count;
            entry.outputAvailable -= count;
            filled += count;
            continue;
        }
        if (entry.state.Failed()) return false;

        // Large requests are inflated in place. Small ones go through the
        // entry's output buffer, so zlib works on large blocks whatever the
        // caller's chunk size (small output blocks cost zlib extra window copies).
        uint32_t made = 0;
        if (room - filled >= quenzil::zip::kInflateBufferSize) {
            made = Inflate(archive, entry, out + filled, room - filled);
            filled += made;
        } else {
            made =
                Inflate(archive, entry, entry.output.data(),
                        std::min(quenzil::zip::kInflateBufferSize, entry.uncompressedSize - entry.produced));
            entry.outputNext = 0;
            entry.outputAvailable = made;
        }
        // Not reached: bytes are wanted only before the recorded size, where
        // a stream that ends fails the entry. Guards against a loop all the same.
        if (made == 0 && !entry.state.Failed()) entry.state.Fail(Z_DATA_ERROR);
    }
    return true;
}

// Checks an entry whose bytes have all been made: a deflate stream must end
// right there, with nothing more to inflate, and the CRC-32 of the bytes must
// be the recorded one. False, with the entry failed, otherwise.
bool CheckComplete(unz_archive& archive, ReadEntry& entry) {
    if (entry.method == Z_DEFLATED_METHOD && !entry.state.Failed()) {
        uint8_t extra = 0;
        // More data than recorded, a cut stream or damage behind the last byte.
        if (Inflate(archive, entry, &extra, 1) != 0) entry.state.Fail(Z_DATA_ERROR);
    }
    if (!entry.state.Failed() && entry.crc != entry.expectedCrc) entry.state.Fail(UNZ_CRCERROR);
    return !entry.state.Failed();
}

// After a read failed: nothing made before the failure is handed out any more.
void DropBuffered(ReadEntry& entry) {
    entry.inputAvailable = 0;
    entry.outputAvailable = 0;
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
    if (!entry->input.Allocate(quenzil::zip::kIoBufferSize)) return UNZ_INTERNALERROR;
    // An entry whose recorded sizes are both 0 is an ended stream, whatever its
    // method: there is nothing to inflate.
    const bool empty = info.compressed_size == 0 && info.uncompressed_size == 0;
    entry->method = empty ? Z_STORED_METHOD : info.compression_method;
    if (entry->method == Z_DEFLATED_METHOD) {
        const int status = inflateInit2(&entry->stream, -MAX_WBITS);
        if (status != Z_OK) return status == Z_MEM_ERROR ? UNZ_INTERNALERROR : status;
        entry->inflating = true;
        if (!entry->output.Allocate(quenzil::zip::kInflateBufferSize)) return UNZ_INTERNALERROR;
    }
    entry->dataStart = dataPosition;
    entry->dataPosition = dataPosition;
    entry->compressedSize = info.compressed_size;
    entry->compressedLeft = info.compressed_size;
    entry->uncompressedSize = info.uncompressed_size;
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
    quenzil::zip::EntryStream& state = entry.state;
    if (state.Ended()) return 0;
    // The count is returned as an int.
    const uint32_t room = std::min(
        {length, entry.uncompressedSize - state.Delivered(), uint32_t(std::numeric_limits<int>::max())});
    auto* out = static_cast<uint8_t*>(buffer);
    bool filled = entry.method == Z_STORED_METHOD ? ReadStored(*file, entry, out, room)
                                                  : ReadDeflated(*file, entry, out, room);
    // The read that delivers an entry's last byte checks the whole entry.
    if (filled && state.Delivered() + room == entry.uncompressedSize) filled = CheckComplete(*file, entry);
    if (!filled) {
        DropBuffered(entry);
        return state.Error();
    }
    state.Deliver(room, entry.uncompressedSize);
    return int(room);
}

int unzeof(unzFile file) {
    if (file == nullptr || !file->entry) return UNZ_PARAMERROR;
    const ReadEntry& entry = *file->entry;
    return entry.state.Delivered() == entry.uncompressedSize ? 1 : 0;
}

int unzCloseCurrentFile(unzFile file) {
    if (file == nullptr || !file->entry) return UNZ_PARAMERROR;
    const ReadEntry& entry = *file->entry;
    const quenzil::zip::EntryStream& state = entry.state;
    // An entry closed before its end cannot be checked.
    const bool crcDiffers =
        state.Failed() ? state.Error() == UNZ_CRCERROR
                       : state.Delivered() == entry.uncompressedSize && entry.crc != entry.expectedCrc;
    file->entry.reset();
    return crcDiffers ? UNZ_CRCERROR : UNZ_OK;
}
