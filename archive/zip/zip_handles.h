#pragma once
// The state behind the record layer's opaque handles, shared by the files that
// implement reading and writing.

#include "quenzil/archive/zip/zip_checkpoints.h"
#include "quenzil/archive/zip/zip_records.h"
#include "quenzil/archive/zip/zip_stream.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace quenzil::zip {

// The fields of one central directory header and its name.
struct CentralHeader {
    unz_file_info info{};
    uint32_t localHeaderOffset = 0;  // relative to the start of the archive
    std::string name;
};

// Where an entry being read stands, the one state that reads, seeks,
// checkpoints and closing all ask: good, with the count of bytes delivered;
// ended, every byte delivered and the entry checked; or failed with one error.
// Bytes made before a failure and still buffered may be handed out; a read
// that needs more fails, delivers nothing, and leaves nothing buffered, so
// every later read fails the same way until a seek restarts the entry.
class EntryStream {
public:
    bool Ended() const { return _phase == Phase::kEnded; }
    bool Failed() const { return _phase == Phase::kFailed; }
    // The code of the failure; 0 unless failed.
    int Error() const { return _error; }
    // Bytes handed out by reads that succeeded.
    uint32_t Delivered() const { return _delivered; }

    // Fails the entry with code, unless it failed already (the first error stays).
    void Fail(int code) {
        if (_phase == Phase::kFailed) return;
        _phase = Phase::kFailed;
        _error = code;
    }
    // Counts count bytes of a read that succeeded; ended once size are delivered.
    void Deliver(uint32_t count, uint32_t size) {
        _delivered += count;
        if (_delivered == size) _phase = Phase::kEnded;
    }
    // Good again, the next read delivering from position.
    void Restart(uint32_t position) {
        _phase = Phase::kGood;
        _error = 0;
        _delivered = position;
    }

private:
    enum class Phase : uint8_t { kGood, kEnded, kFailed };

    Phase _phase = Phase::kGood;
    int _error = 0;
    uint32_t _delivered = 0;
};

// An entry's fixed-size work buffer. Its bytes start undefined: every use
// fills them before reading them, and clearing 16 or 64 KiB for each entry
// opened would cost more than reading a small entry does.
class EntryBuffer {
public:
    // Allocates size bytes; false when memory fails.
    bool Allocate(std::size_t size) {
        _bytes.reset(new (std::nothrow) uint8_t[size]);
        return _bytes != nullptr;
    }
    uint8_t* data() { return _bytes.get(); }

private:
    std::unique_ptr<uint8_t[]> _bytes;
};

// An entry open for reading.
struct ReadEntry {
    ReadEntry() = default;
    ReadEntry(const ReadEntry&) = delete;
    ReadEntry& operator=(const ReadEntry&) = delete;
    ~ReadEntry() {
        if (inflating) inflateEnd(&stream);
    }

    EntryStream state;
    EntryBuffer input;            // compressed bytes read from the file
    uint32_t inputNext = 0;       // first unused byte of input
    uint32_t inputAvailable = 0;  // unused bytes of input
    EntryBuffer output;           // inflated bytes not yet delivered (deflated entries)
    uint32_t outputNext = 0;
    uint32_t outputAvailable = 0;
    z_stream stream{};
    bool inflating = false;  // stream was initialised
    uint32_t method = 0;
    uint64_t dataStart = 0;  // file position of the first compressed byte
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint64_t dataPosition = 0;  // file position of the next compressed byte
    uint32_t compressedLeft = 0;
    uint32_t produced = 0;  // bytes inflated or copied so far (delivered or in output)
    // The entry's checkpoints in the container's cache, when it keeps them;
    // checkpointsDone once no further point can be taken (past the last block).
    CheckpointIndex* checkpoints = nullptr;
    bool checkpointsDone = false;
    uint32_t crc = 0;  // running CRC-32 of the bytes inflated or copied
                       // (delivered or waiting in output)
    uint32_t expectedCrc = 0;
};

// An entry being written.
struct WriteEntry {
    WriteEntry() = default;
    WriteEntry(const WriteEntry&) = delete;
    WriteEntry& operator=(const WriteEntry&) = delete;
    ~WriteEntry() {
        if (deflating) deflateEnd(&stream);
    }

    std::string centralHeader;         // 46 bytes, name, extra field, comment
    uint64_t localHeaderPosition = 0;  // file position
    int method = 0;
    int level = 0;
    EntryBuffer output;  // bytes waiting to be written
    uint32_t outputUsed = 0;
    z_stream stream{};
    bool deflating = false;
    uint32_t crc = 0;
    uint64_t uncompressedSize = 0;
    uint64_t compressedSize = 0;
};

}  // namespace quenzil::zip

struct unz_archive {
    unz_archive(const zlib_filefunc_def& functions, void* stream) : file(functions, stream) {}

    quenzil::zip::ZipStream file;
    uint64_t entryCount = 0;     // from the end record; 0xFFFF walks to the end
    uint64_t centralOffset = 0;  // relative to the start of the archive
    uint64_t centralSize = 0;
    uint64_t endRecordPosition = 0;  // file position
    uint64_t bytesBefore = 0;        // bytes that precede the archive in the file

    // The current entry.
    uint64_t currentPosition = 0;  // of its central header, relative to the archive
    uint64_t currentNumber = 0;
    bool currentValid = false;
    quenzil::zip::CentralHeader current;

    std::unique_ptr<quenzil::zip::ReadEntry> entry;  // the open entry, if any
    // Checkpoints of the entries read, once unzKeepCheckpoints asked for them.
    std::unique_ptr<quenzil::zip::CheckpointCache> checkpoints;
};

struct zip_archive {
    zip_archive(const zlib_filefunc_def& functions, void* stream) : file(functions, stream) {}

    quenzil::zip::ZipStream file;
    uint64_t beginPosition = 0;    // file position where the archive starts
    uint64_t writePosition = 0;    // file position of the end of what was written
    std::string centralDirectory;  // headers of the finished entries
    uint64_t entryCount = 0;
    std::unique_ptr<quenzil::zip::WriteEntry> entry;  // the open entry, if any
    // What zipSetNewEntryStamp set for the entries started next.
    uint32_t stampDosDateTime = 0;
    bool utf8NameFlag = false;
};
