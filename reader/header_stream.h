#pragma once
// The document entry of a project file, read as the reader reads it: in
// chunks of kHeaderChunkSize bytes, each deciphered in place by the file's
// decryptor. Every path that reads the document (the parse, extraction, the
// tool) goes through here, so the entry name and the chunk size live once.

#include "quenzil/archive/zip/zip_archive.h"

#include <cstdint>

class ISAXDecryptor;

namespace quenzil::reader {
class MParseTiming;
}  // namespace quenzil::reader

namespace quenzil {

// The entry that holds a project file's XML document.
inline constexpr char kHeaderEntryName[] = "header.xml";

// The document is read and deciphered in chunks of this size. Writers
// encipher in the same chunks: the decryptor starts its grouping afresh with
// every chunk, and relies on every chunk but the last being this long.
inline constexpr uint32_t kHeaderChunkSize = 4096;

class MHeaderStream {
public:
    // A stream with no entry open.
    MHeaderStream() : _entry(_ownEntry) {}
    // The same, reading into an entry the caller holds, for a caller that
    // also closes it through the archive (the reader's _StopParsing).
    explicit MHeaderStream(MZipFile& entry) : _entry(entry) {}
    // Closes the entry when it is still open.
    ~MHeaderStream() { Close(); }
    MHeaderStream(const MHeaderStream&) = delete;
    MHeaderStream& operator=(const MHeaderStream&) = delete;

    // Opens the document entry of archive (open for reading); its chunks go
    // through decryptor. Both must outlive the reads and archive the stream.
    // Throws MSAXError::MNotAKorProjectFile when the container has no such
    // entry (the stream then stays closed).
    void Open(MZipArchive& archive, const ISAXDecryptor& decryptor);

    // Reads the next chunk into buffer (room for kHeaderChunkSize bytes) and
    // deciphers it there; returns its length. A chunk shorter than
    // kHeaderChunkSize is the last; a document whose size is a multiple of it
    // ends with a chunk of 0 bytes. Throws MZipArchiveError::MDeflate when the
    // entry's data are damaged. With timing, takes the decompressing time
    // after the read and the deciphering time after the decipher.
    uint32_t ReadChunk(char* buffer, quenzil::reader::MParseTiming* timing = nullptr);

    // Closes the entry through its archive when it is still open (closed
    // through the archive by someone else, it stays closed). The CRC result
    // is not reported: a read that reaches the entry's end has checked it.
    void Close();

private:
    MZipArchive* _archive = nullptr;
    const ISAXDecryptor* _decryptor = nullptr;
    MZipFile _ownEntry;
    MZipFile& _entry;
};

}  // namespace quenzil
