// The writer's blob entries: the placements it reports name the values' bytes
// when read back as blob value texts through the blob store.

#include "quenzil/archive/blob/blob_archive.h"
#include "quenzil/reader/blob_value.h"
#include "quenzil/archive/zip/zip_archive.h"
#include "tests/blob/blob_fixture.h"
#include "tests/support/temp_dir.h"
#include "quenzil/writer/blob_entries.h"
#include "quenzil/writer/project_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using blobtest::Pattern;

// BlobValueText puts the offset first, then the size, then the name, separated by single spaces.
// The braced placement lists the name first, so {"b", 16384, 0} gives "16384 0 b". A size of 0
// still yields all three fields.
TEST(BlobEntriesWriter, ValueTextIsOffsetSizeName) {
    EXPECT_EQ(quenzil::writer::BlobValueText({"data_1", 0, 16}), "0 16 data_1");
    EXPECT_EQ(quenzil::writer::BlobValueText({"b", 16384, 0}), "16384 0 b");
}

// One stored entry and one best-compressed entry hold an empty value, small values and values
// larger than one 16384-byte buffer. The placements reported for them must locate each value's
// bytes.
TEST(BlobEntriesWriter, PlacementsReadBackThroughTheStore) {
    const std::vector<quenzil::writer::BlobEntry> entries = {
        {"data_1", eSAXCompressionNone, {"hello", "", Pattern(20000, 1), "x"}},
        {"data_2", eSAXCompressionBest, {Pattern(40000, 2), Pattern(17, 3)}},
    };
    // LayoutBlobEntries works out the placements without touching an archive. Every write below
    // must report exactly this layout.
    const std::vector<quenzil::writer::BlobPlacement> layout = quenzil::writer::LayoutBlobEntries(entries);
    std::vector<std::string> values;
    // The values are flattened in entry order, so values[i] belongs to placement i. The size check
    // confirms one placement per value, the empty "" included.
    for (const auto& entry : entries) values.insert(values.end(), entry.values.begin(), entry.values.end());
    ASSERT_EQ(layout.size(), values.size());

    // The third argument of WriteBlobEntries runs over 0, 7 and 16385. Neither the placements nor
    // the bytes read back may change with it.
    for (int32_t chunk : {0, 7, 16385}) {
        SCOPED_TRACE(chunk);
        qtest::TempDir dir;
        MZipArchive archive;
        ASSERT_TRUE(archive.Create(dir.WideFile("project.zip")));
        const auto placements = quenzil::writer::WriteBlobEntries(archive, entries, chunk);
        // The container is closed before MSAXBlobArchive opens the same path for reading.
        ASSERT_TRUE(archive.Close());
        EXPECT_EQ(placements, layout);

        MSAXBlobArchive store(dir.WideFile("project.zip"));
        for (size_t i = 0; i < placements.size(); ++i) {
            MSAXBlobValue value;
            // Each placement goes through its text form and the parser, the way a reader receives
            // it. Widen and Narrow carry the name between 8-bit and 16-bit strings.
            ASSERT_EQ(ParseBlobValue(qtest::Widen(quenzil::writer::BlobValueText(placements[i])), value),
                      ESAXBlobValueParse::eValid);
            MSAXBlobFileInfo* blob =
                store.GetBlobFileInfo(qtest::Narrow(value.entryName), value.offset, value.size);
            ASSERT_NE(blob, nullptr);
            std::string got(values[i].size(), '\0');
            // For the empty value, value.size is 0, so ReadBuffer is asked for nothing and must
            // return 0.
            EXPECT_EQ(blob->ReadBuffer(got.data(), value.size), value.size);
            EXPECT_EQ(got, values[i]) << "value " << i;
        }
    }
}

// Blob entries written through the project writer's hook sit beside an
// enciphered header and "KR" records, and are read back as they were written.
TEST(BlobEntriesWriter, HookWritesIntoAProjectFile) {
    qtest::TempDir dir;
    std::vector<quenzil::writer::BlobPlacement> placements;
    quenzil::writer::ProjectFileOptions options;
    options.level = 1;
    options.key = 0x12345678;
    options.alternativeSignatures = true;
    // BlobEntriesWriter builds the writeMore hook and fills placements when WriteProjectFile calls
    // it.
    options.writeMore = quenzil::writer::BlobEntriesWriter(
        {{"data_1", eSAXCompressionDefault, {Pattern(100, 4), Pattern(30000, 5)}}}, &placements);
    quenzil::writer::WriteProjectFile(dir.WideFile("project.kor"), "<kor:ProjectFile/>", options);

    ASSERT_EQ(placements.size(), 2u);
    // The second value starts at offset 100 because the first value's 100 bytes come before it in
    // data_1.
    EXPECT_EQ(quenzil::writer::BlobValueText(placements[1]), "100 30000 data_1");
    MSAXBlobArchive store(dir.WideFile("project.kor"));
    MSAXBlobFileInfo* blob = store.GetBlobFileInfo("data_1", 100, 30000);
    std::string got(30000, '\0');
    EXPECT_EQ(blob->ReadBuffer(got.data(), 30000), 30000);
    EXPECT_EQ(got, Pattern(30000, 5));
}

}  // namespace
