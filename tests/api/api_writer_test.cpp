// The library's Writer: what it writes reads back through the library in
// every form, names that could not be read back are refused, and a writer
// that does not finish leaves an existing file as it was.

#include "quenzil/api/quenzil.hpp"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Writer, WritesWhatReadsBack) {
    qtest::TempDir dir;
    struct Case {
        int level;
        bool kr;
    };
    // Level 2 is tested only with KR signatures, and levels 0 and 1 only with PK.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.level);
        const std::string path = dir.File("geschrieben-ü.kpf");
        quenzil::Writer::Options options;
        options.level = c.level;
        options.key = 0xC0FFEE;
        options.alternative_signatures = c.kr;
        quenzil::Writer writer(path, options);
        const std::string big(100000, 'x');
        // The returned value text is offset, length and name: here 0, 100000 and größe.
        const quenzil::BlobRef blob = writer.add_blob("größe", big);
        EXPECT_EQ("0 100000 größe", quenzil::blob_value_text(blob));
        // The document in pieces that do not fall on the 4096-byte chunks.
        std::string document = "<kor:ProjectFile>";
        for (int i = 0; i < 2000; ++i) document += "<n>" + std::to_string(i) + "</n>";
        document += "<b>" + quenzil::blob_value_text(blob) + "</b></kor:ProjectFile>";
        // The 1000-byte pieces do not line up with the 4096-byte chunks, so chunk edges fall
        // inside elements.
        for (std::size_t at = 0; at < document.size(); at += 1000)
            writer.write_document(document.substr(at, 1000));
        writer.finish();

        const quenzil::Project project(path);
        EXPECT_EQ(c.level, project.encryption_level());
        EXPECT_EQ(document, project.document());
        // The blob value is taken from the <b> text of the tree, not written down by hand.
        EXPECT_EQ(big, project.read_blob(project.tree().root().child("b").text()));
        EXPECT_EQ(c.kr ? quenzil::Signature::kr : quenzil::Signature::pk, project.entries().back().central);
    }
}

TEST(Writer, RefusesNamesThatCannotBeReadBack) {
    qtest::TempDir dir;
    quenzil::Writer writer(dir.File("names.kpf"));
    writer.add_blob("Data", "1");
    // "Data" has already been accepted, so "data", which differs only in ASCII case, must be
    // refused. "header.xml" and "BLOB_0000" match the entry names the reading tests show the
    // library writing. Spaces, separators, ".." and the empty name must all be refused with
    // InvalidArgument.
    for (const char* name : {"data", "with space", "header.xml", "BLOB_0000", "../up", "/abs", "a\\b", ""}) {
        SCOPED_TRACE(name);
        try {
            writer.add_blob(name, "x");
            ADD_FAILURE() << "accepted";
        } catch (const quenzil::Error& e) {
            EXPECT_EQ("quenzil::InvalidArgument", e.type());
        }
    }
    writer.write_document("<kor:ProjectFile/>");
    EXPECT_THROW(writer.add_blob("late", "x"), quenzil::Error) << "blobs come before the document";
    // Levels 0 to 2 are the only ones written in these tests. Level 3 must throw from the
    // constructor.
    EXPECT_THROW(quenzil::Writer(dir.File("level.kpf"), {3, 0, false}), quenzil::Error);
}

TEST(Writer, UnfinishedLeavesTheOldFile) {
    qtest::TempDir dir;
    const std::string path = dir.File("keep.kpf");
    qtest::WriteFileBytes(path, "old bytes");
    {
        // The writer is destroyed without finish(), so the file must keep its old bytes.
        quenzil::Writer writer(path);
        writer.add_blob("a", "bytes");
        writer.write_document("<kor:ProjectFile/>");
    }
    EXPECT_EQ("old bytes", qtest::ReadFileBytes(path));
    // A path whose folder does not exist must throw when the Writer is constructed.
    EXPECT_THROW(quenzil::Writer(dir.File("no/such/folder/x.kpf")), quenzil::Error);
}

}  // namespace
