// The high-level layer over damaged and foreign files: every way of reading
// fails with a quenzil::Error that keeps the original type, code, entry and,
// for a malformed document, line and column. Nothing damaged reads as good.

#include "quenzil/api/quenzil.hpp"
#include "tests/support/temp_dir.h"
#include "tests/zip/zip_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using ziptest::RawArchive;
using ziptest::RawEntry;

namespace {

// Appends numbered <text> lines until the text reaches size bytes, then closes with a blob value.
// For size 20000 the document is a little over 20000 bytes. The value "0 100 data" asks for 100
// bytes at offset 0 of the 500-byte Data() entry, so it is in range unless a case swaps that
// entry.
std::string Document(std::size_t size) {
    std::string doc = "<?xml version=\"1.0\"?><kor:ProjectFile>";
    for (int i = 0; doc.size() < size; ++i) doc += "<text>line " + std::to_string(i) + "</text>\n";
    return doc + "<blob>0 100 data</blob></kor:ProjectFile>";
}

// The deflate stream of data cut after its first good bytes.
std::string CutAfter(const std::string& data, std::size_t good) {
    // DeflatePieces compresses the two pieces as one stream and records a flush offset after each
    // piece. Keeping the stream only up to the first offset leaves the compressed form of the
    // first good bytes and nothing of the rest.
    std::vector<std::size_t> flushes;
    const std::string stream = ziptest::DeflatePieces({data.substr(0, good), data.substr(good)}, &flushes);
    return stream.substr(0, flushes[0]);
}

// This is the entry the reader needs as the document. The "missing header" case leaves it out.
RawEntry Header(const std::string& document) { return RawEntry{"header.xml", document}; }

// Its 500 bytes hold the 100 bytes the blob value asks for. The last case replaces it with a
// 5-byte entry, so the same value runs past the end.
RawEntry Data() { return RawEntry{"data", std::string(500, 'd')}; }

// What one way of reading gives: "good" or the error's type, entry and position.
using Read = std::function<void(const quenzil::Project&)>;

// Each call opens its own Project, so the failure of one way of reading cannot affect the next.
// The result is the type and code, then the entry and line:column only when they are set, for
// example "MSAXError::MParse 528 header.xml 3:8".
std::string Outcome(const std::string& path, const Read& read) {
    try {
        const quenzil::Project project(path);
        read(project);
        return "good";
    } catch (const quenzil::Error& e) {
        std::string outcome = e.type() + " " + std::to_string(e.code());
        if (!e.entry().empty()) outcome += " " + e.entry();
        if (e.line() != 0) outcome += " " + std::to_string(e.line()) + ":" + std::to_string(e.column());
        return outcome;
    }
}

// A failed pass reaches Outcome as a thrown error. When the loop ends without throwing, a further
// next() must still report the end.
void DrainEvents(const quenzil::Project& project) {
    quenzil::EventStream events = project.events();
    quenzil::Event event;
    while (events.next(event)) {
    }
    EXPECT_FALSE(events.next(event)) << "a failed pass stays failed";
}

// Each string is the expected Outcome. Cases that fail to open leave the other fields empty,
// because the test stops after the open.
struct Case {
    const char* what;
    std::string bytes;
    std::string open;      // outcome of opening alone
    std::string document;  // of document()
    std::string parse;     // of the event pass, and of the tree
    std::string blob;      // of read_blob("0 100 data")
};

// The cut and wrong-CRC document entries give an error from a different type, MZipArchiveError
// versus MSAXError, when read whole than when parsed. A wrong CRC on the blob entry shows only in
// read_blob. XOR with 1 flips the lowest bit of the CRC, so the CRC can never match the data.
std::vector<Case> Cases() {
    const std::string doc = Document(20000);
    RawEntry cut = Header(doc);
    cut.method = 8;
    cut.compressed = CutAfter(doc, 10000);
    RawEntry wrongCrc = Header(doc);
    wrongCrc.crc = ziptest::Crc32(doc) ^ 1;
    RawEntry badData = Data();
    badData.crc = ziptest::Crc32(badData.data) ^ 1;
    // The test expects opening to fail with MDecryptUnknownLevel because of this eight-byte
    // blob_0000 entry.
    RawEntry unknownLevel{"blob_0000", std::string("\x05\0\0\0\0\0\0\0", 8)};
    const std::string good = "good";
    const std::string damaged = "MSAXError::MDeflate 529 header.xml";
    return {
        {"cut deflate stream", ziptest::BuildZip(RawArchive({cut, Data()})), good,
         "MZipArchiveError::MDeflate 0 header.xml", damaged, good},
        {"wrong CRC of the document", ziptest::BuildZip(RawArchive({wrongCrc, Data()})), good,
         "MZipArchiveError::MDeflate 0 header.xml", damaged, good},
        {"wrong CRC of a blob entry", ziptest::BuildZip(RawArchive({Header(doc), badData})), good, good, good,
         "MZipArchiveError::MDeflate 0 data"},
        {"malformed document",
         ziptest::BuildZip(RawArchive({Header("<kor:ProjectFile>\n<a>\n  <b></a>"), Data()})), good, good,
         "MSAXError::MParse 528 header.xml 3:8", good},
        {"foreign root element", ziptest::BuildZip(RawArchive({Header("<other/>"), Data()})), good, good,
         "MSAXError::MNotAKorProjectFile 527 header.xml", good},
        {"missing header", ziptest::BuildZip(RawArchive({Data()})),
         "MSAXError::MNotAKorProjectFile 527 header.xml", "", "", ""},
        {"unknown encryption level", ziptest::BuildZip(RawArchive({unknownLevel, Header(doc)})),
         "MSAXError::MDecryptUnknownLevel 531", "", "", ""},
        {"not a zip container", "plain text, no container", "MSAXError::MFileOpenRead 525", "", "", ""},
        {"blob outside its entry", ziptest::BuildZip(RawArchive({Header(doc), RawEntry{"data", "short"}})),
         good, good, good, "quenzil::BlobOutOfRange 0 data"},
    };
}

// Every case writes over the same file. A case that fails to open skips the other reads, and the
// event pass and the tree are held to the same expected outcome.
TEST(DamagedFiles, EveryReadFailsTyped) {
    qtest::TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("damaged.kpf");
        qtest::WriteFileBytes(path, c.bytes);
        EXPECT_EQ(c.open, Outcome(path, [](const quenzil::Project&) {}));
        if (c.open != "good") continue;
        EXPECT_EQ(c.document, Outcome(path, [](const quenzil::Project& p) { p.document(); }));
        EXPECT_EQ(c.parse, Outcome(path, DrainEvents));
        EXPECT_EQ(c.parse, Outcome(path, [](const quenzil::Project& p) { p.tree(); }));
        EXPECT_EQ(c.blob, Outcome(path, [](const quenzil::Project& p) { p.read_blob("0 100 data"); }));
    }
}

// Reading an entry whole or as a stream checks it the same way.
TEST(DamagedFiles, EntryReadsAreChecked) {
    // The blob entry's CRC is off by one bit, while the document entry is sound, so the Project
    // opens.
    qtest::TempDir dir;
    RawEntry bad = Data();
    bad.crc = ziptest::Crc32(bad.data) ^ 1;
    const std::string path = dir.File("crc.kpf");
    qtest::WriteFileBytes(path, ziptest::BuildZip(RawArchive({Header("<kor:ProjectFile/>"), bad})));
    const quenzil::Project project(path);
    EXPECT_EQ("MZipArchiveError::MDeflate 0 data",
              Outcome(path, [](const quenzil::Project& p) { p.read("data"); }));
    quenzil::EntryStream stream = project.open("data");
    char buffer[100];
    // The first 100 of the 500 bytes come through before the stream reaches the end, where
    // read_all() is expected to throw.
    EXPECT_EQ(100u, stream.read(buffer, sizeof buffer)) << "bytes before the end read as they are";
    EXPECT_THROW(stream.read_all(), quenzil::Error);
    EXPECT_EQ("MZipArchiveError::MFileNotFound 0 absent",
              Outcome(path, [](const quenzil::Project& p) { p.read("absent"); }));
}

// The one error type is a standard exception that names the original.
TEST(DamagedFiles, ErrorIsAStandardException) {
    // The catch clause names std::runtime_error, so the test fails if quenzil::Error does not
    // derive from it. what() must contain the original type with its code in parentheses.
    try {
        quenzil::Project project("/nonexistent/dir/missing.kpf");
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("MSAXError::MFileOpenRead (525)"))
            << e.what();
    }
    try {
        // TESTS_API_SAMPLE is a path supplied by the build. Text that is not in blob-value form
        // must throw MalformedBlobValue.
        quenzil::Project project(std::string(TESTS_API_SAMPLE));
        project.read_blob("not a blob value");
        FAIL() << "read";
    } catch (const quenzil::Error& e) {
        EXPECT_EQ("quenzil::MalformedBlobValue", e.type());
    }
}

}  // namespace
