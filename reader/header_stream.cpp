// Opening the document entry and reading it in deciphered chunks.
#include "quenzil/reader/header_stream.h"

#include "quenzil/crypt/decryptor.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/reader/parse_timing.h"

#include <algorithm>

namespace quenzil {

void MHeaderStream::Close() {
    // Before a successful Open, _archive is still null, so Close does nothing.
    if (_archive != nullptr && _entry.handle != nullptr) {
        _archive->CloseFile(_entry);
    }
}

void MHeaderStream::Open(MZipArchive& archive, const ISAXDecryptor& decryptor) {
    try {
        // _archive and _decryptor are set only after the entry opens, so a failed Open leaves the
        // stream closed.
        _entry = archive.OpenFile(kHeaderEntryName);
    } catch (const MZipArchiveError::MFileNotFound&) {
        throw MSAXError::MNotAKorProjectFile();
    }
    _archive = &archive;
    _decryptor = &decryptor;
}

uint32_t MHeaderStream::ReadChunk(char* buffer, quenzil::reader::MParseTiming* timing) {
    const int got = _archive->ReadFile(_entry, buffer, kHeaderChunkSize);
    // A zero or negative result gives 0, and the count is clamped to kHeaderChunkSize, so Decrypt
    // never runs past the buffer.
    const uint32_t count = got > 0 ? std::min(static_cast<uint32_t>(got), kHeaderChunkSize) : 0;
    if (timing != nullptr) {
        timing->TakeDecompressing();
    }
    // Deciphering happens in place, covering only the bytes that were read.
    _decryptor->Decrypt(buffer, count);
    if (timing != nullptr) {
        timing->TakeDecrypting();
    }
    return count;
}

}  // namespace quenzil
