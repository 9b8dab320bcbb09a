#include "tools/writer/header_entry_writer.h"

#include "quenzil/reader/header_stream.h"
#include "tools/writer/encipher.h"

#include <algorithm>

namespace qwriter {
namespace {

constexpr size_t kCipherChunk = quenzil::kHeaderChunkSize;  // the reader deciphers in these chunks
constexpr size_t kPiece = 256 * kCipherChunk;               // handed to the container at once

}  // namespace

HeaderEntryWriter::HeaderEntryWriter(MZipArchive& archive, ESAXCompressionLevel level,
                                     std::optional<uint32_t> key)
    : archive_(archive), file_(archive.OpenNewFile(quenzil::kHeaderEntryName, level)), key_(key) {
    pending_.reserve(kPiece);
}

void HeaderEntryWriter::Write(std::string_view bytes) {
    size_ += bytes.size();
    while (!bytes.empty()) {
        const size_t take = std::min(kPiece - pending_.size(), bytes.size());
        pending_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        if (pending_.size() == kPiece) Flush();
    }
}

// Every piece but the last is a whole number of chunks, so each chunk is
// enciphered on its own exactly as the reader deciphers it.
void HeaderEntryWriter::Flush() {
    if (pending_.empty()) return;
    if (key_) {
        auto* data = reinterpret_cast<uint8_t*>(pending_.data());
        for (size_t chunk = 0; chunk < pending_.size(); chunk += kCipherChunk)
            EncipherBuffer(data + chunk, std::min(kCipherChunk, pending_.size() - chunk), *key_);
    }
    archive_.WriteFile(file_, pending_.data(), uint32_t(pending_.size()));
    pending_.clear();
}

bool HeaderEntryWriter::Finish() {
    Flush();
    return archive_.CloseNewFile(file_) == 0;
}

}  // namespace qwriter
