// The project-file writer: entries, descriptor and enciphering of the header.

#include "quenzil/writer/project_writer.h"

#include "quenzil/archive/zip/zip_archive.h"
#include "quenzil/crypt/word_cipher.h"
#include "quenzil/errors/zip_archive_error.h"
#include "tests/support/project_files.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/zip_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using qtest::ReadEntry;

// text deciphered as the reader deciphers it, in 4096-byte chunks, when a key
// is given.
std::string DecipheredInChunks(std::string text, std::optional<uint32_t> key) {
    // With no key the text comes back unchanged, which is how level 0 stores header.xml.
    if (!key) return text;
    // DecryptBuffer runs once per 4096-byte chunk with the same key, following the reader's
    // chunking. The last call gets text.size() - at bytes, fewer than 4096 when the size is not a
    // multiple of it.
    for (size_t at = 0; at < text.size(); at += 4096)
        DecryptBuffer(&text[at], uint32_t(std::min<size_t>(4096, text.size() - at)), *key);
    return text;
}

// The entry counts as absent only when OpenFile throws MFileNotFound. Any other exception leaves
// the helper uncaught.
bool HasEntry(const std::u16string& path, const std::string& name) {
    MZipArchive archive;
    EXPECT_TRUE(archive.Open(path));
    try {
        archive.OpenFile(name);
        return true;
    } catch (const MZipArchiveError::MFileNotFound&) {
        return false;
    }
}

TEST(ProjectWriterTest, LevelsWriteDescriptorAndEncipheredHeader) {
    qtest::TempDir dir;
    // Not a multiple of 4096 nor of 4, so the short last chunk and the cipher's
    // tail both occur; longer than one write piece.
    const std::string xml = "<kor:ProjectFile>" + ziptest::SampleText(1100003) + "</kor:ProjectFile>";
    struct Case {
        int level;
        uint32_t key;
        std::optional<uint32_t> decipherKey;
    };
    // Level 0 writes the header plain and no descriptor. Level 1 enciphers with the key given.
    // Level 2 is deciphered with kFixedKey, not with the 7 passed in.
    const Case cases[] = {
        {0, 0, std::nullopt}, {1, 0xDEADBEEF, 0xDEADBEEFu}, {2, 7, quenzil::writer::kFixedKey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        quenzil::writer::ProjectFileOptions options;
        options.level = c.level;
        options.key = c.key;
        const std::u16string path = dir.WideFile("p" + std::to_string(c.level) + ".kpf");
        quenzil::writer::WriteProjectFile(path, xml, options);
        EXPECT_EQ(xml, DecipheredInChunks(ReadEntry(path, "header.xml"), c.decipherKey));
        // Only levels above 0 write blob_0000, which holds DescriptorBytes for the level and key.
        if (c.level == 0) {
            EXPECT_FALSE(HasEntry(path, "blob_0000"));
        } else {
            // At levels 1 and 2 the stored header must differ from the plain text, so an
            // encipherment that leaves the bytes unchanged is caught.
            EXPECT_NE(xml, ReadEntry(path, "header.xml"));
            EXPECT_EQ(quenzil::writer::DescriptorBytes(c.level, c.key), ReadEntry(path, "blob_0000"));
        }
    }
    EXPECT_EQ(std::string("\x02\0\0\0\xe3\x17\x3c\x5a", 8), quenzil::writer::DescriptorBytes(2, 1));
    // The first four bytes hold the level as a little-endian 32-bit word. For level 1 the next
    // four hold the key low byte first, so 0x01020304 appears as 04 03 02 01.
    EXPECT_EQ(std::string("\x01\0\0\0\x04\x03\x02\x01", 8), quenzil::writer::DescriptorBytes(1, 0x01020304));
}

TEST(ProjectWriterTest, OptionsShapeTheContainer) {
    qtest::TempDir dir;
    const std::u16string path = dir.WideFile("opts.kpf");
    quenzil::writer::ProjectFileOptions options;
    // A descriptor given directly is written as blob_0000 byte for byte, even at only three bytes
    // long.
    options.descriptorBytes = std::string("\x03\0\0", 3);
    options.alternativeSignatures = true;
    options.headerLevel = eSAXCompressionNone;
    options.extraEntries = {{"blob_0001", "raw bytes", eSAXCompressionNone},
                            {"blob_0002", std::string(10000, 'z'), eSAXCompressionBest}};
    // writeMore receives the archive being written and adds its own entry with the open, write and
    // close calls.
    options.writeMore = [](MZipArchive& archive) {
        MZipFile file = archive.OpenNewFile("more", eSAXCompressionFastest);
        archive.WriteFile(file, "hook", 4);
        archive.CloseNewFile(file);
    };
    quenzil::writer::WriteProjectFile(path, "<x/>", options);

    const std::string bytes = qtest::ReadFileBytes(qtest::Narrow(path));
    // alternativeSignatures makes the file start with "KR" in place of the usual zip "PK"
    // signature.
    EXPECT_EQ("KR", bytes.substr(0, 2));
    EXPECT_EQ(std::string("\x03\0\0", 3), ReadEntry(path, "blob_0000"));
    EXPECT_EQ("<x/>", ReadEntry(path, "header.xml"));
    EXPECT_EQ("raw bytes", ReadEntry(path, "blob_0001"));
    EXPECT_EQ(std::string(10000, 'z'), ReadEntry(path, "blob_0002"));
    EXPECT_EQ("hook", ReadEntry(path, "more"));

    // A fresh options object with only writeDescriptor set writes blob_0000 holding
    // DescriptorBytes(0, 0). It overwrites the earlier file at the same path.
    quenzil::writer::ProjectFileOptions descriptorOnly;
    descriptorOnly.writeDescriptor = true;
    quenzil::writer::WriteProjectFile(path, "<x/>", descriptorOnly);
    EXPECT_EQ(quenzil::writer::DescriptorBytes(0, 0), ReadEntry(path, "blob_0000"));

    // A path in a directory that does not exist throws std::runtime_error. This call leaves out
    // the options argument.
    EXPECT_THROW(quenzil::writer::WriteProjectFile(dir.WideFile("no/dir/x.kpf"), "<x/>"), std::runtime_error);
}

}  // namespace
