#pragma once
// Writes "header.xml" into a container piece by piece, enciphering it in the
// 4096-byte chunks the reader deciphers, so a document of any size streams
// through a fixed buffer.

#include "quenzil/archive/zip/compression_level.h"
#include "quenzil/archive/zip/zip_archive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenzil::writer {

class HeaderEntryWriter {
public:
    // Starts the entry "header.xml" in archive (open for writing), deflated at
    // level (stored at 0), enciphered with key when one is given. Throws
    // MZipArchiveError::MFileNotCreated when the container refuses it.
    HeaderEntryWriter(MZipArchive& archive, ESAXCompressionLevel level, std::optional<uint32_t> key);
    HeaderEntryWriter(const HeaderEntryWriter&) = delete;
    HeaderEntryWriter& operator=(const HeaderEntryWriter&) = delete;

    // Adds the next bytes of the document. Throws MZipArchiveError::MInflate
    // from the container.
    void Write(std::string_view bytes);
    // Writes what is held back and finishes the entry; false when the
    // container reported an error.
    bool Finish();
    // Bytes taken so far.
    uint64_t size() const { return _size; }

private:
    void Flush();

    MZipArchive& _archive;
    MZipFile _file;
    std::optional<uint32_t> _key;
    std::string _pending;  // fewer than kPiece bytes, not yet written
    uint64_t _size = 0;
};

}  // namespace quenzil::writer
