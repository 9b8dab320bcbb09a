/*
 * Builds a project file inside one MZipArchive created at path, with the entries in a fixed order.
 * The optional descriptor "blob_0000" comes first, then "header.xml" through HeaderEntryWriter,
 * then the extra entries, and last whatever the writeMore hook adds. The level and key set both
 * the descriptor bytes and the key the header is enciphered with, through DescriptorBytes and
 * HeaderKey.
 */
#include "quenzil/writer/project_writer.h"

#include "quenzil/writer/header_entry_writer.h"

#include <algorithm>
#include <stdexcept>

namespace quenzil::writer {
namespace {

// WriteFile takes a uint32_t length, so an entry is handed over in pieces of 1 MiB. A 2.5 MiB
// entry goes as 1, 1 and 0.5 MiB.
constexpr size_t kWritePiece = 1 << 20;

void WriteAll(MZipArchive& archive, MZipFile& file, std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); at += kWritePiece) {
        const size_t piece = std::min(kWritePiece, bytes.size() - at);
        archive.WriteFile(file, bytes.data() + at, uint32_t(piece));
    }
}

void WriteEntry(MZipArchive& archive, const std::string& name, std::string_view bytes,
                ESAXCompressionLevel level) {
    MZipFile file = archive.OpenNewFile(name, level);
    WriteAll(archive, file, bytes);
    archive.CloseNewFile(file);
}

// Writes the header, enciphering each 4096-byte chunk on its own when a key
// is given.
void WriteHeader(MZipArchive& archive, std::string_view xml, ESAXCompressionLevel level,
                 const std::optional<uint32_t>& key) {
    HeaderEntryWriter header(archive, level, key);
    header.Write(xml);
    header.Finish();
}

}  // namespace

std::string DescriptorBytes(int level, uint32_t key) {
    // For level 2 the fixed key replaces key, so the descriptor agrees with what HeaderKey gives
    // the header. Level 1 with key 0x01020304 gives the bytes 01 00 00 00 04 03 02 01.
    const uint32_t words[2] = {uint32_t(level), level == 2 ? kFixedKey : key};
    std::string out;
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(char((word >> shift) & 0xFF));
    return out;
}

std::optional<uint32_t> HeaderKey(int level, uint32_t key) {
    // Level 0 and any other value give no key, so the header stays plain even though the
    // descriptor records that level.
    if (level == 1) return key;
    if (level == 2) return kFixedKey;
    return std::nullopt;
}

void WriteProjectFile(const std::u16string& path, std::string_view headerXml,
                      const ProjectFileOptions& options) {
    MZipArchive archive(options.alternativeSignatures);
    if (!archive.Create(path)) throw std::runtime_error("cannot create the project file");

    // descriptorBytes takes precedence over level and writeDescriptor. Whenever a descriptor is
    // written, it goes in ahead of the header.
    if (options.descriptorBytes)
        WriteEntry(archive, "blob_0000", *options.descriptorBytes, eSAXCompressionDefault);
    else if (options.level != 0 || options.writeDescriptor)
        WriteEntry(archive, "blob_0000", DescriptorBytes(options.level, options.key), eSAXCompressionDefault);

    WriteHeader(archive, headerXml, options.headerLevel, HeaderKey(options.level, options.key));

    for (const ExtraEntry& extra : options.extraEntries)
        WriteEntry(archive, extra.name, extra.bytes, extra.level);
    // writeMore runs after every other entry and before Close, so the entries it adds come last.
    if (options.writeMore) options.writeMore(archive);
    if (!archive.Close()) throw std::runtime_error("cannot finish the project file");
}

}  // namespace quenzil::writer
