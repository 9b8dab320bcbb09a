// Interoperation with other zip tools: archives made by Info-ZIP zip read
// byte-exactly, and archives we write pass Info-ZIP unzip -t and Python's
// zipfile testzip(). Skipped when a tool is not installed.

#include "quenzil/archive/zip/zip_archive.h"
#include "tests/support/le_bytes.h"
#include "tests/support/read_entry.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/zip_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using qtest::Le16At;
using qtest::Le32At;
using qtest::ReadEntry;

namespace {

// Runs the shell's command -v and treats exit status 0 as found, with all output discarded.
bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The subshell lets the redirection cover a whole pipeline. The result is the exit code, or -1
// when the command ended without a normal exit, such as by a signal.
int Shell(const std::string& command) {
    const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The fixed seed makes every call yield the same bytes, and the char cast keeps each draw's low 8
// bits. Data like this barely compresses, so deflate has to cope with data it cannot shrink.
std::string RandomBytes(size_t n) {
    std::mt19937 random(7);
    std::string out(n, '\0');
    for (char& c : out) c = char(random());
    return out;
}

// Turns every record signature of an archive without a comment from "KR" to "PK".
void StandardiseSignatures(std::string& bytes) {
    // With no archive comment, the end record is the last 22 bytes. Its offset 16 holds the
    // directory offset and offset 10 the total entry count, and these are used as file positions
    // because nothing precedes the archive.
    const size_t end = bytes.size() - 22;
    bytes[end] = 'P';
    bytes[end + 1] = 'K';
    size_t at = Le32At(bytes, end + 16);
    for (unsigned i = 0; i < Le16At(bytes, end + 10); ++i) {
        // Central header offset 42 holds the local header's offset. Only the first two signature
        // bytes are rewritten in each record.
        const size_t local = Le32At(bytes, at + 42);
        bytes[at] = bytes[local] = 'P';
        bytes[at + 1] = bytes[local + 1] = 'K';
        // The fixed header is 46 bytes, followed by the name, extra and comment, whose lengths sit
        // at 28, 30 and 32. For example, "header.xml" with no extra or comment puts the next
        // header 56 bytes on.
        at += 46 + Le16At(bytes, at + 28) + Le16At(bytes, at + 30) + Le16At(bytes, at + 32);
    }
}

TEST(ZipInteropTest, InfoZipArchivesReadByteExactly) {
    ASSERT_TRUE(HaveTool("zip")) << "Info-ZIP zip is missing (scripts/install-deps installs it)";
    qtest::TempDir dir;
    const std::string d = Quote(dir.path().string());
    const std::string text = ziptest::SampleText(200000, 5);
    const std::string binary = RandomBytes(70000);
    qtest::WriteFileBytes(dir.File("plain.txt"), text);
    qtest::WriteFileBytes(dir.File("binary.bin"), binary);
    qtest::WriteFileBytes(dir.File("empty.txt"), "");
    const std::string files = " plain.txt binary.bin empty.txt";

    // -0 stores every file and -9 deflates at the highest level, so both entry methods come from
    // another writer.
    ASSERT_EQ(0, Shell("cd " + d + " && zip -q -0 stored.zip" + files));
    ASSERT_EQ(0, Shell("cd " + d + " && zip -q -9 deflated.zip" + files));
    // zip -z takes the archive comment from standard input.
    ASSERT_EQ(0, Shell("cd " + d +
                       " && cp deflated.zip commented.zip"
                       " && echo 'an archive comment' | zip -q -z commented.zip"));
    // The 100 leading bytes shift every recorded offset away from its file position.
    qtest::WriteFileBytes(dir.File("prepended.zip"),
                          std::string(100, 'x') + qtest::ReadFileBytes(dir.File("deflated.zip")));

    for (const char* name : {"stored.zip", "deflated.zip", "commented.zip", "prepended.zip"}) {
        SCOPED_TRACE(name);
        MZipArchive archive;
        ASSERT_TRUE(archive.Open(dir.WideFile(name)));
        EXPECT_EQ(text, ReadEntry(archive, "plain.txt"));
        // The name is asked for in other letter case, so the lookup must fold a-z.
        EXPECT_EQ(binary, ReadEntry(archive, "BINARY.BIN"));
        EXPECT_EQ("", ReadEntry(archive, "empty.txt"));
    }
    // This proves the comment was really written, so the commented case differs from deflated.zip.
    EXPECT_NE(std::string::npos, qtest::ReadFileBytes(dir.File("commented.zip")).find("an archive comment"));

    // Written to a pipe, entries go with flag bit 3, a data descriptor and
    // local sizes that say nothing.
    ASSERT_EQ(0, Shell("cd " + d + " && zip -q - - < plain.txt | cat > streamed.zip"));
    const std::string streamed = qtest::ReadFileBytes(dir.File("streamed.zip"));
    // The general purpose flag sits at offset 6 of the first local header, and bit 3 has value 8.
    ASSERT_EQ(8, Le16At(streamed, 6) & 8);
    MZipArchive archive;
    ASSERT_TRUE(archive.Open(dir.WideFile("streamed.zip")));
    // zip names an entry read from standard input "-".
    EXPECT_EQ(text, ReadEntry(archive, "-"));
}

TEST(ZipInteropTest, WrittenArchivesPassOtherTools) {
    for (const char* tool : {"unzip", "python3"}) {
        ASSERT_TRUE(HaveTool(tool)) << tool << " is missing (scripts/install-deps installs it)";
    }
    qtest::TempDir dir;
    const std::string text = ziptest::SampleText(300000, 9);
    const std::string binary = RandomBytes(50000);
    for (bool alternative : {false, true}) {
        SCOPED_TRACE(alternative ? "KR records turned back to PK" : "PK records");
        const std::string path = dir.File(alternative ? "kr.zip" : "pk.zip");
        {
            MZipArchive writer(alternative);
            ASSERT_TRUE(writer.Create(qtest::Widen(path)));
            struct Entry {
                const char* name;
                const std::string& data;
                ESAXCompressionLevel level;
            };
            // A named empty string gives the Entry reference an object that outlives the loop.
            const std::string empty;
            for (const Entry& e : {Entry{"header.xml", text, eSAXCompressionDefault},
                                   Entry{"blob_0000", binary, eSAXCompressionNone},
                                   Entry{"blob_0001", binary, eSAXCompressionBest},
                                   Entry{"blob_0002", text, eSAXCompressionFastest},
                                   Entry{"empty", empty, eSAXCompressionDefault}}) {
                MZipFile file = writer.OpenNewFile(e.name, e.level);
                writer.WriteFile(file, e.data.data(), uint32_t(e.data.size()));
                writer.CloseNewFile(file);
            }
            ASSERT_TRUE(writer.Close());
        }
        if (alternative) {
            std::string bytes = qtest::ReadFileBytes(path);
            // With true, the writer starts the file with a KR signature, which other tools would
            // refuse until it is turned back to PK.
            ASSERT_EQ("KR", bytes.substr(0, 2));
            StandardiseSignatures(bytes);
            qtest::WriteFileBytes(path, bytes);
        }
        EXPECT_EQ(0, Shell("unzip -t " + Quote(path)));
        // testzip returns the first bad entry's name or None. A true condition exits with 1, so
        // only a clean archive with 5 entries exits with 0.
        EXPECT_EQ(0, Shell("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                           "sys.exit(z.testzip() is not None or len(z.namelist()) != 5)' " +
                           Quote(path)));
    }
}

}  // namespace
