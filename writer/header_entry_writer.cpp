#include "quenzil/writer/header_entry_writer.h"

#include "quenzil/reader/header_stream.h"
#include "quenzil/writer/encipher.h"

#include <algorithm>

namespace quenzil::writer {
namespace {

constexpr size_t kCipherChunk = quenzil::kHeaderChunkSize;  // the reader deciphers in these chunks
constexpr size_t kPiece = 256 * kCipherChunk;               // handed to the container at once

}  // namespace

HeaderEntryWriter::HeaderEntryWriter(MZipArchive& archive, ESAXCompressionLevel level,
                                     std::optional<uint32_t> key)
    : _archive(archive), _file(archive.OpenNewFile(quenzil::kHeaderEntryName, level)), _key(key) {
    _pending.reserve(kPiece);
}

void HeaderEntryWriter::Write(std::string_view bytes) {
    _size += bytes.size();
    while (!bytes.empty()) {
        const size_t take = std::min(kPiece - _pending.size(), bytes.size());
        _pending.append(bytes.data(), take);
        bytes.remove_prefix(take);
        if (_pending.size() == kPiece) Flush();
    }
}

// Every piece but the last is a whole number of chunks, so each chunk is
// enciphered on its own exactly as the reader deciphers it.
void HeaderEntryWriter::Flush() {
    if (_pending.empty()) return;
    if (_key) {
        auto* data = reinterpret_cast<uint8_t*>(_pending.data());
        for (size_t chunk = 0; chunk < _pending.size(); chunk += kCipherChunk)
            EncipherBuffer(data + chunk, std::min(kCipherChunk, _pending.size() - chunk), *_key);
    }
    _archive.WriteFile(_file, _pending.data(), uint32_t(_pending.size()));
    _pending.clear();
}

bool HeaderEntryWriter::Finish() {
    Flush();
    return _archive.CloseNewFile(_file) == 0;
}

}  // namespace quenzil::writer
