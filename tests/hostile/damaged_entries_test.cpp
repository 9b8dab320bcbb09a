// Damaged entry data through the whole reader: deflate streams cut short or
// turning bad part way, and entries whose bytes differ from their recorded
// CRC-32, in "header.xml", the descriptor and blob entries. Damage fails the
// read that reaches it; reads that stop before it see sound data.

#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/reader/sax_reader.h"
#include "tests/hostile/hostile_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/zip_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ziptest::RawArchive;
using ziptest::RawEntry;

namespace {

// A level-0 document of about size bytes: numbered <text> elements.
std::string Document(size_t size) {
    std::string doc = "<?xml version=\"1.0\"?><kor:ProjectFile>";
    for (int i = 0; doc.size() < size; ++i)
        doc += "<text>line " + std::to_string(i) + " of the document</text>\n";
    return doc + "</kor:ProjectFile>";
}

// Number of <text> elements that end within the first n bytes of doc.
size_t TextsEndingBefore(const std::string& doc, size_t n) {
    size_t count = 0;
    for (size_t at = doc.find("</text>"); at != std::string::npos && at + 7 <= n;
         at = doc.find("</text>", at + 1))
        ++count;
    return count;
}

RawEntry Deflated(const std::string& name, const std::string& data, const std::string& compressed) {
    RawEntry entry{name, data};
    entry.method = 8;
    entry.compressed = compressed;
    return entry;
}

// The deflate stream of data cut after its first `good` bytes (a flush point).
std::string CutAfter(const std::string& data, size_t good) {
    std::vector<size_t> flushes;
    const std::string stream = ziptest::DeflatePieces({data.substr(0, good), data.substr(good)}, &flushes);
    return stream.substr(0, flushes[0]);
}

// The deflate stream of data with an invalid block after its first `good` bytes.
std::string BadBlockAfter(const std::string& data, size_t good) {
    return CutAfter(data, good) + std::string("\xfe\xff\xff\xff\xff\xff", 6);
}

class DamagedEntries : public ::testing::Test {
protected:
    // Extracts the document; the error's kind, or "written".
    std::string Extract(const std::string& bytes) {
        qtest::WriteFileBytes(_dir.File("p.kpf"), bytes);
        try {
            MSAXReader::ExtractXMLHeader(_dir.WideFile("p.kpf").c_str(), _dir.WideFile("out.xml").c_str());
            return "written";
        } catch (const MZipArchiveError::MDeflate&) {
            return "zip MDeflate";
        } catch (const MSAXError::MGeneric& e) {
            return "MSAXError " + std::to_string(e.code);
        }
    }

    qtest::TempDir _dir;
};

// "header.xml" damaged part way: the parse delivers the elements of the chunks
// before the damage, then fails with MDeflate; extraction fails with the
// container's MDeflate.
TEST_F(DamagedEntries, DamagedDocumentFailsWhereTheDamageIs) {
    const std::string doc = Document(60000);
    const size_t rootEnd = doc.size();
    const std::string padded = doc + std::string(300000, ' ');  // white space after the root
    struct Case {
        const char* what;
        std::string data;
        std::string compressed;
        size_t good;  // bytes before the damage
    };
    const Case cases[] = {
        {"cut at a 4096-byte boundary", doc, CutAfter(doc, 8192), 8192},
        {"cut away from a boundary", doc, CutAfter(doc, 10000), 10000},
        {"invalid block at 10,000 bytes", doc, BadBlockAfter(doc, 10000), 10000},
        {"cut after the root end tag", padded, CutAfter(padded, rootEnd + 10), rootEnd + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes =
            ziptest::BuildZip(RawArchive({Deflated("header.xml", c.data, c.compressed)}));
        const hostile::ParseResult result = hostile::ParseProjectBytes(bytes);
        EXPECT_EQ("MDeflate", result.outcome);
        // The chunks wholly before the damage were parsed.
        EXPECT_GE(result.texts.size(), TextsEndingBefore(c.data, c.good / 4096 * 4096));
        EXPECT_LE(result.texts.size(), TextsEndingBefore(c.data, c.good));
        EXPECT_EQ("zip MDeflate", Extract(bytes));
    }
}

// An entry whose recorded CRC-32 differs from its bytes, stored or deflated:
// reading it to its end fails. A blob window that stops short of the end
// cannot check the entry and reads normally.
TEST_F(DamagedEntries, WrongCrcFailsTheReadThatReachesTheEnd) {
    const std::string doc = Document(9000);
    const std::string blob = hostile::Pattern(50000);
    for (uint16_t method : {0, 8}) {
        SCOPED_TRACE(method);
        RawEntry header{"header.xml", doc};
        header.method = method;
        header.crc = ziptest::Crc32(doc) ^ 0x100;
        const std::string bytes = ziptest::BuildZip(RawArchive({header}));
        const hostile::ParseResult parsed = hostile::ParseProjectBytes(bytes);
        EXPECT_EQ("MDeflate", parsed.outcome);
        EXPECT_EQ(TextsEndingBefore(doc, 8192), parsed.texts.size()) << "all chunks but the last";
        EXPECT_EQ("zip MDeflate", Extract(bytes));

        RawEntry data{"data_1", blob};
        data.method = method;
        data.crc = ziptest::Crc32(blob) ^ 0x100;
        struct Case {
            const char* value;
            const char* outcome;
        };
        for (const Case& c : {Case{"0 16 data_1", "completed"}, Case{"100 20000 data_1", "completed"},
                              Case{"0 50000 data_1", "MDeflate"}, Case{"49990 10 data_1", "MDeflate"}}) {
            SCOPED_TRACE(c.value);
            const std::string document =
                std::string("<kor:ProjectFile><blob>") + c.value + "</blob></kor:ProjectFile>";
            const std::string project =
                ziptest::BuildZip(RawArchive({RawEntry{"header.xml", document}, data}));
            EXPECT_EQ(c.outcome, hostile::ParseProjectBytes(project).outcome);
        }
    }
}

// Damage far into an entry does not touch reads that stop before it: the
// descriptor read of at most 1024 bytes, a 16-byte blob window at offset 0.
// Reading on into the damage fails.
TEST_F(DamagedEntries, DamageBeyondAShortReadIsNotReported) {
    std::string descriptor(4, '\0');  // level 0
    descriptor += hostile::Pattern(60000);
    const std::string blob = hostile::Pattern(60000);
    const std::string doc =
        "<kor:ProjectFile><blob>0 16 data_1</blob><blob>38000 1000 data_1</blob></kor:ProjectFile>";
    const std::string far =
        "<kor:ProjectFile><blob>0 16 data_1</blob><blob>39000 2000 data_1</blob></kor:ProjectFile>";
    auto project = [&](const std::string& document) {
        RawEntry header{"header.xml", document};
        return ziptest::BuildZip(
            RawArchive({header, Deflated("blob_0000", descriptor, BadBlockAfter(descriptor, 40000)),
                        Deflated("data_1", blob, BadBlockAfter(blob, 40000))}));
    };
    const hostile::ParseResult sound = hostile::ParseProjectBytes(project(doc));
    EXPECT_EQ("completed", sound.outcome);
    ASSERT_EQ(2u, sound.blobs.size());
    EXPECT_EQ(blob.substr(0, 16), sound.blobs[0].bytes.substr(0, 16));
    EXPECT_EQ(blob.substr(38000, 1000), sound.blobs[1].bytes.substr(0, 1000));
    EXPECT_EQ("MDeflate", hostile::ParseProjectBytes(project(far)).outcome);
}

// An end record that counts 0xFFFF entries, or more than the directory
// holds: a level-0 file (the descriptor lookup misses) still parses and
// extracts, and blob values naming entries before and after the current one
// are found.
TEST_F(DamagedEntries, OverstatedEntryCountsStillFindEveryEntry) {
    const std::string doc =
        "<kor:ProjectFile><blob>0 2 data_3</blob><blob>0 2 data_1</blob><blob>0 2 "
        "data_2</blob></kor:ProjectFile>";
    for (uint16_t count : {uint16_t(0xFFFF), uint16_t(9)}) {
        SCOPED_TRACE(count);
        RawArchive raw({RawEntry{"data_1", "d1"}, RawEntry{"data_2", "d2"}, RawEntry{"header.xml", doc},
                        RawEntry{"data_3", "d3"}});
        raw.entriesOnDisk = raw.entriesTotal = count;
        const std::string bytes = ziptest::BuildZip(raw);
        const hostile::ParseResult result = hostile::ParseProjectBytes(bytes);
        EXPECT_EQ("completed", result.outcome);
        ASSERT_EQ(3u, result.blobs.size());
        EXPECT_EQ("d3", result.blobs[0].bytes);
        EXPECT_EQ("d1", result.blobs[1].bytes);
        EXPECT_EQ("d2", result.blobs[2].bytes);
        EXPECT_EQ("written", Extract(bytes));
    }
}

}  // namespace
