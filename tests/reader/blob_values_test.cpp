// Blob values read by tag handlers during a parse: the text forms, where the
// bytes come from, how often entries are opened, errors, and the lifetime of
// the blob readers handed out.

#include "tests/reader/reader_fixture.h"
#include "tests/support/project_files.h"

#include "quenzil/archive/blob/blob_file_info.h"
#include "quenzil/archive/zip/zip_stats.h"
#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/writer/blob_entries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using readertest::Recorder;
using readertest::TestReader;
using testing::ElementsAre;

// 200 bytes that differ from position to position, including bytes that a
// decipher step would change.
std::string EntryBytes(char seed) {
    // Byte i is seed + 7*i cut to a char, so the values wrap around and cover many bytes; each
    // seed gives a different entry content.
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(seed + i * 7));
    return bytes;
}

// 259 characters is the longest entry name these cases accept; the case with one more n is
// refused.
const std::string kLongName(259, 'n');

// What one ReadValue call gave.
struct BlobResult {
    bool ok = false;
    // eUntouched means ReadValue left the pointer at the sentinel, eNull that it set it to null,
    // and eSet that it pointed it at a new reader.
    enum { eUntouched, eNull, eSet } blob = eUntouched;
    std::string bytes;
    // The -1 values stay unless blob is eSet, since only then is a context read.
    int32_t size = -1;
    int32_t reserved1 = -1;
    int32_t reserved2 = -1;
};

// A root handler that calls ReadValue for every element named "Blob" and
// reads the whole blob; catchMissing swallows MFileNotFound.
class BlobHandler : public Recorder {
public:
    BlobHandler(std::vector<std::string>& log) : Recorder("R", log) {}
    std::vector<BlobResult> results;
    // The global entry-open count taken before each ReadValue; the difference between neighbours
    // gives the opens each call caused.
    std::vector<uint64_t> opensBefore;
    bool catchMissing = false;
    int missing = 0;

    bool HandleTag(const std::u16string& tag, MSAXReader* reader) override {
        if (tag != u"Blob") return true;
        opensBefore.push_back(ZipEntryOpenCount());
        // The pointer starts at a local sentinel so the handler can tell whether ReadValue left it
        // alone, set it to null or handed out a reader.
        MSAXBlobRead sentinel(nullptr);
        ISAXBlobRead* blob = &sentinel;
        BlobResult result;
        try {
            result.ok = reader->ReadValue(blob);
        } catch (const MZipArchiveError::MFileNotFound&) {
            if (!catchMissing) throw;
            ++missing;
            return true;
        }
        if (blob == nullptr) {
            result.blob = BlobResult::eNull;
        } else if (blob != &sentinel) {
            result.blob = BlobResult::eSet;
            MSAXBlobReadContext* context = blob->GetContext();
            result.size = context->fileInfo->GetBlobSize();
            result.reserved1 = context->reserved1;
            result.reserved2 = context->reserved2;
            // A handler reads the blob's size in bytes; reads may come up short.
            char buffer[64];
            // Reads at most 64 bytes per call until the reported size is used up; a result of zero
            // or less stops the loop, so a window past the entry's end gives fewer bytes than
            // size.
            for (int32_t left = result.size, got; left > 0; left -= got) {
                got = context->fileInfo->ReadBuffer(buffer, std::min<int32_t>(left, sizeof buffer));
                if (got <= 0) break;
                result.bytes.append(buffer, size_t(got));
            }
        }
        results.push_back(result);
        return true;
    }
};

// Writes a level-1 project file whose elements "Blob" carry the texts, with
// entries data_1 (stored), data_2 (deflated) and one of a 259-character name.
std::u16string WriteBlobProject(const qtest::TempDir& dir, const std::vector<std::string>& texts) {
    std::string xml = "<kor:ProjectFile>";
    for (const std::string& text : texts) xml += "<Blob>" + text + "</Blob>";
    xml += "</kor:ProjectFile>";
    quenzil::writer::ProjectFileOptions options;
    options.level = 1;
    options.key = 0xC0FFEE11;
    // data_1 is stored and data_2 deflated, so windows are read from both kinds of entry.
    options.extraEntries = {{"data_1", EntryBytes(1), eSAXCompressionNone},
                            {"data_2", EntryBytes(2), eSAXCompressionDefault},
                            {kLongName, EntryBytes(3), eSAXCompressionDefault}};
    return qtest::WriteProject(dir.File("blobs.kpf"), xml, options);
}

TEST(BlobValuesTest, TextForms) {
    qtest::TempDir dir;
    const std::string data1 = EntryBytes(1);
    const std::string data2 = EntryBytes(2);
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        int blob;  // BlobResult::eUntouched / eNull / eSet
        std::string bytes;
    };
    // The text is offset, size and entry name, split by any white space. A window running past the
    // entry's end is cut to what exists, one beyond it gives no bytes, and among these cases only
    // an empty text leaves the pointer untouched.
    const Case cases[] = {
        {"plain", "0 16 data_1", true, BlobResult::eSet, data1.substr(0, 16)},
        {"white space and line breaks", " \n\t0 \r\n 16\n data_1 \n", true, BlobResult::eSet,
         data1.substr(0, 16)},
        {"a fourth field is ignored", "0 16 data_1 more", true, BlobResult::eSet, data1.substr(0, 16)},
        {"deflated entry, inner window", "50 30 data_2", true, BlobResult::eSet, data2.substr(50, 30)},
        {"letter case of the name", "10 5 DATA_2", true, BlobResult::eSet, data2.substr(10, 5)},
        {"window past the end", "190 50 data_1", true, BlobResult::eSet, data1.substr(190)},
        {"window beyond the end", "300 5 data_1", true, BlobResult::eSet, ""},
        {"size 0", "0 0 data_1", true, BlobResult::eSet, ""},
        {"name of 259 characters", "0 4 " + kLongName, true, BlobResult::eSet, EntryBytes(3).substr(0, 4)},
        {"empty", "", false, BlobResult::eUntouched, ""},
        {"only white space", " \n ", false, BlobResult::eNull, ""},
        {"no name", "12 34", false, BlobResult::eNull, ""},
        {"not a number", "x 16 data_1", false, BlobResult::eNull, ""},
        {"negative offset", "-1 16 data_1", false, BlobResult::eNull, ""},
        {"name of 260 characters", "0 4 " + kLongName + "n", false, BlobResult::eNull, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = WriteBlobProject(dir, {c.text});
        std::vector<std::string> log;
        BlobHandler root(log);
        TestReader reader;
        reader.Parse(path, &root);
        ASSERT_EQ(1u, root.results.size());
        const BlobResult& result = root.results[0];
        EXPECT_EQ(c.ok, result.ok);
        EXPECT_EQ(c.blob, result.blob);
        if (result.blob == BlobResult::eSet) {
            // Blob bytes are never deciphered, although the document is.
            EXPECT_EQ(c.bytes, result.bytes);
            EXPECT_EQ(32, result.reserved1);
            EXPECT_EQ(0, result.reserved2);
        }
    }
    // The size the context reports before reading.
    const std::u16string path = WriteBlobProject(dir, {"0 16 data_1"});
    std::vector<std::string> log;
    BlobHandler root(log);
    TestReader reader;
    reader.Parse(path, &root);
    EXPECT_EQ(16, root.results[0].size);
}

TEST(BlobValuesTest, EntryOpensFollowTheReadingOrder) {
    qtest::TempDir dir;
    std::vector<quenzil::writer::BlobPlacement> placements;
    const std::vector<quenzil::writer::BlobEntry> entries = {
        {"data_7",
         eSAXCompressionDefault,
         {std::string(100, 'a'), std::string(100, 'b'), std::string(50, 'c')}}};
    struct Case {
        const char* name;
        std::vector<int> order;       // placements in document order
        std::vector<uint64_t> opens;  // entry opens by each ReadValue
        bool upperCaseSecond = false;
    };
    const Case cases[] = {
        {"forward: one pass", {0, 1, 2}, {1, 0, 0}},
        {"backward: reopened each time", {2, 1, 0}, {1, 1, 1}},
        {"same offset twice: reopened", {1, 1}, {1, 1}},
        {"other letter case: a new entry object", {0, 1}, {1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Placements are computed first, then written with the document.
        placements = quenzil::writer::LayoutBlobEntries(entries);
        std::string xml = "<kor:ProjectFile>";
        for (size_t i = 0; i < c.order.size(); ++i) {
            // A copy, so renaming the entry for the letter-case case leaves placements as they are
            // for the comparison with what was written.
            quenzil::writer::BlobPlacement placement = placements[size_t(c.order[i])];
            if (c.upperCaseSecond && i == 1) placement.entry = "DATA_7";
            xml += "<Blob>" + quenzil::writer::BlobValueText(placement) + "</Blob>";
        }
        xml += "</kor:ProjectFile>";
        quenzil::writer::ProjectFileOptions options;
        std::vector<quenzil::writer::BlobPlacement> written;
        // BlobEntriesWriter writes the entry with the project and records in written the
        // placements it used, which must equal the ones the document names.
        options.writeMore = quenzil::writer::BlobEntriesWriter(entries, &written);
        const std::u16string path = qtest::WriteProject(dir.File("order.kpf"), xml, options);
        ASSERT_EQ(placements, written);

        std::vector<std::string> log;
        BlobHandler root(log);
        TestReader reader;
        reader.Parse(path, &root);
        ASSERT_EQ(c.order.size(), root.results.size());
        std::vector<uint64_t> opens;
        // One last count after the parse closes the list, so every ReadValue has a following count
        // to subtract from.
        root.opensBefore.push_back(ZipEntryOpenCount());
        for (size_t i = 0; i < c.order.size(); ++i) {
            const std::string& expected = entries[0].values[size_t(c.order[i])];
            EXPECT_EQ(expected, root.results[i].bytes) << i;
            // Reading forward opens the entry once; going backward, repeating an offset or
            // changing the name's letter case opens it again for each read.
            opens.push_back(root.opensBefore[i + 1] - root.opensBefore[i]);
        }
        // The last difference includes no further opens: the parse ends.
        EXPECT_EQ(c.opens, opens);
    }
}

TEST(BlobValuesTest, MissingEntryReachesTheCallerOrCanBeCaught) {
    qtest::TempDir dir;
    const std::u16string path = WriteBlobProject(dir, {"0 4 nothing", "4 4 data_1"});
    {
        std::vector<std::string> log;
        BlobHandler root(log);
        TestReader reader;
        try {
            reader.Parse(path, &root);
            ADD_FAILURE() << "no exception";
        } catch (const MZipArchiveError::MFileNotFound& e) {
            // The exception names the missing entry, and the reader is idle afterwards, so a
            // thrown error leaves no parse running.
            EXPECT_EQ(u"nothing", e.name);
        }
        EXPECT_TRUE(reader.Idle());
    }
    std::vector<std::string> log;
    BlobHandler root(log);
    root.catchMissing = true;
    TestReader reader;
    // The first element is skipped and the parse goes on, so the only result is bytes 4 to 7 of
    // data_1.
    reader.Parse(path, &root);
    EXPECT_EQ(1, root.missing);
    ASSERT_EQ(1u, root.results.size());
    EXPECT_EQ(EntryBytes(1).substr(4, 4), root.results[0].bytes);
}

TEST(BlobValuesTest, ReadErrorInABlobBecomesADeflateError) {
    qtest::TempDir dir;
    const std::u16string path = WriteBlobProject(dir, {"0 16 data_2"});
    // Corrupting the deflated data_2 makes the read inside the handler fail; that failure reaches
    // Parse as MSAXError::MDeflate with the detail checked below.
    readertest::CorruptEntryData(qtest::Narrow(path), "data_2");
    std::vector<std::string> log;
    BlobHandler root(log);
    TestReader reader;
    try {
        reader.Parse(path, &root);
        ADD_FAILURE() << "no exception";
    } catch (const MSAXError::MDeflate& e) {
        EXPECT_EQ(u"Error while decompressing", e.detail);
    }
    EXPECT_TRUE(reader.Idle());
}

TEST(BlobValuesTest, HandedOutReadersLiveUntilTheEndTag) {
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(
        dir.File("life.kpf"),
        "<kor:ProjectFile><Blob>0 8 data_1</Blob><Next>0 8 data_1</Next></kor:ProjectFile>", [] {
            quenzil::writer::ProjectFileOptions options;
            options.extraEntries = {{"data_1", EntryBytes(1), eSAXCompressionNone}};
            return options;
        }());
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    std::vector<size_t> heldAt;
    // Counts are taken at each tag and once more after the Blob reads; the 2 shows both readers
    // held inside Blob, and the 0 taken at Next shows they were released when Blob ended.
    root.onTag = [&](const std::u16string& tag, MSAXReader* r) {
        heldAt.push_back(reader.HandedOutBlobs());
        if (tag == u"Blob") {
            ISAXBlobRead* first = nullptr;
            ISAXBlobRead* second = nullptr;
            ASSERT_TRUE(r->ReadValue(first));
            ASSERT_TRUE(r->ReadValue(second));
            // Each ReadValue hands out a new reader, even for the same element text.
            EXPECT_NE(first, second);
            // Both stay usable until the element ends.
            char byte = 0;
            EXPECT_EQ(1, first->GetContext()->fileInfo->ReadBuffer(&byte, 1));
            heldAt.push_back(reader.HandedOutBlobs());
        }
        if (tag == u"Next") {
            ISAXBlobRead* held = nullptr;
            ASSERT_TRUE(r->ReadValue(held));
            // Ends the parse while the reader is still handed out.
            throw MSAXError::MStopParsing();
        }
    };
    // MStopParsing thrown from the handler reaches the caller, and the reader still held in Next
    // must be released with the reader left idle.
    EXPECT_THROW(reader.Parse(path, &root), MSAXError::MStopParsing);
    EXPECT_THAT(heldAt, ElementsAre(0u, 0u, 2u, 0u));
    EXPECT_EQ(0u, reader.HandedOutBlobs());
    EXPECT_TRUE(reader.Idle());

    // The element text of the stopped element is still there, but with no
    // parse running there is nothing to read it from.
    ISAXBlobRead* blob = reinterpret_cast<ISAXBlobRead*>(&heldAt);
    EXPECT_FALSE(reader.ReadValue(blob));
    EXPECT_EQ(nullptr, blob);
}

}  // namespace
