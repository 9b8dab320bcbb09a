// Checkpoints of the open entry: taking them while reading, restarting from them.

#include "quenzil/archive/zip/zip_entry_checkpoints.h"

#include "quenzil/archive/zip/zip_handles.h"

#include <cstdint>
#include <new>

namespace quenzil::zip {

namespace {

// Adds a point at position to the entry's index: the compressed bytes used so
// far, unusedBits of the last of them, the entry's CRC so far and, for a
// deflated entry, inflate's dictionary. False when memory fails.
bool AddCheckpoint(ReadEntry& entry, uint32_t position, int unusedBits) {
    try {
        InflateCheckpoint point;
        point.uncompressed = position;
        point.compressed = entry.compressedSize - entry.compressedLeft - entry.inputAvailable;
        point.unusedBits = uint8_t(unusedBits);
        point.crc = entry.crc;
        if (entry.method == Z_DEFLATED_METHOD) {
            uInt length = 0;
            if (inflateGetDictionary(&entry.stream, Z_NULL, &length) != Z_OK) return false;
            point.window.resize(length);
            if (length > 0 && inflateGetDictionary(&entry.stream, point.window.data(), &length) != Z_OK)
                return false;
        }
        entry.checkpoints->Add(std::move(point));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Puts the entry back to point (its start when null), good again, forgetting
// what was read ahead. UNZ_OK or a negative code.
int Restart(unz_archive& archive, ReadEntry& entry, const InflateCheckpoint* point) {
    const uint32_t compressed = point != nullptr ? point->compressed : 0;
    const uint32_t from = point != nullptr ? point->uncompressed : 0;
    entry.inputNext = 0;
    entry.inputAvailable = 0;
    entry.outputNext = 0;
    entry.outputAvailable = 0;
    entry.state.Restart(from);
    entry.dataPosition = entry.dataStart + compressed;
    entry.compressedLeft = entry.compressedSize - compressed;
    entry.produced = from;
    entry.crc = point != nullptr ? point->crc : uint32_t(crc32(0L, Z_NULL, 0));
    entry.checkpointsDone = false;
    if (entry.method != Z_DEFLATED_METHOD) return UNZ_OK;

    z_stream& z = entry.stream;
    if (inflateReset(&z) != Z_OK) return Z_STREAM_ERROR;
    if (point == nullptr) return UNZ_OK;
    if (point->unusedBits > 0) {
        // The bits still unused lie in the high end of the byte before.
        uint8_t last = 0;
        if (compressed == 0 || !archive.file.ReadAt(entry.dataPosition - 1, &last, 1)) return UNZ_ERRNO;
        if (inflatePrime(&z, point->unusedBits, last >> (8 - point->unusedBits)) != Z_OK)
            return Z_STREAM_ERROR;
    }
    if (!point->window.empty() &&
        inflateSetDictionary(&z, point->window.data(), uInt(point->window.size())) != Z_OK)
        return Z_STREAM_ERROR;
    return UNZ_OK;
}

}  // namespace

uint32_t BytesToNextCheckpoint(const ReadEntry& entry, uint32_t position) {
    if (entry.checkpoints == nullptr || entry.checkpointsDone || entry.state.Failed() ||
        position >= entry.uncompressedSize)
        return UINT32_MAX;
    const uint32_t target = entry.checkpoints->NextTarget();
    return target > position ? target - position : 0;
}

void TakeWantedCheckpoint(ReadEntry& entry, uint32_t position, int unusedBits, bool lastBlock) {
    if (lastBlock || !AddCheckpoint(entry, position, unusedBits)) entry.checkpointsDone = true;
}

}  // namespace quenzil::zip

int unzKeepCheckpoints(unzFile file, uint32_t spacing) {
    if (file == nullptr) return UNZ_PARAMERROR;
    if (file->checkpoints) return UNZ_OK;
    file->checkpoints.reset(new (std::nothrow) quenzil::zip::CheckpointCache(spacing));
    return file->checkpoints ? UNZ_OK : UNZ_INTERNALERROR;
}

int unzSeekCurrentFile(unzFile file, uint32_t offset, uint32_t* position) {
    if (file == nullptr || !file->entry || position == nullptr) return UNZ_PARAMERROR;
    quenzil::zip::ReadEntry& entry = *file->entry;
    const uint32_t delivered = entry.state.Delivered();
    const quenzil::zip::InflateCheckpoint* point =
        entry.checkpoints != nullptr ? entry.checkpoints->AtOrBefore(offset) : nullptr;
    const uint32_t from = point != nullptr ? point->uncompressed : 0;
    // A failed entry reads on only as far as its bytes made before the failure
    // go; beyond them it restarts: a read that stays before the damage must not
    // fail because an earlier one reached it.
    const bool readsOn = !entry.state.Failed() || offset < delivered + entry.outputAvailable;
    if (readsOn && offset >= delivered && from <= delivered) {
        *position = delivered;
        return UNZ_OK;
    }
    const int status = quenzil::zip::Restart(*file, entry, point);
    if (status != UNZ_OK) {
        entry.state.Fail(status);
        return status;
    }
    *position = from;
    return UNZ_OK;
}
