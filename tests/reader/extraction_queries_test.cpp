// Header extraction and the reader's queries.

#include "tests/reader/reader_fixture.h"
#include "tests/support/project_files.h"

#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/reader/parse_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using readertest::Recorder;
using readertest::TestReader;

// A document of exactly size bytes, also below the size of a well-formed one:
// extraction neither parses nor checks it.
std::string Bytes(std::size_t size) {
    std::string bytes;
    // Only lowercase letters, so the bytes hold no markup, and the index term makes neighbouring
    // bytes differ: i = 0 gives 'a', i = 1 gives 'f' (31 % 26 = 5) and i = 7 gives 'k' (218 % 26 =
    // 10).
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>('a' + (i * 31 + i / 7) % 26));
    return bytes;
}

// Covers levels 0 to 2, both signature styles, and sizes on both sides of 4096 bytes, including an
// empty document. ExtractXMLHeader must write back exactly the bytes stored as header.xml.
TEST(ExtractXMLHeaderTest, OutputIsTheDecipheredDocument) {
    qtest::TempDir dir;
    // One output path serves every iteration. It is refilled before each extraction, so a byte
    // left over from an earlier run cannot pass unnoticed.
    const std::string output = dir.File("out.xml");
    for (int level = 0; level <= 2; ++level) {
        for (bool alternative : {false, true}) {
            // 4097 and 4099 leave an 8-bit and a 16-bit tail for the cipher.
            for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 4099u, 8192u, 20003u}) {
                // The trace names the signature style: KR for the alternative signatures, PK
                // otherwise.
                SCOPED_TRACE("level " + std::to_string(level) + (alternative ? " KR" : " PK") + " size " +
                             std::to_string(size));
                quenzil::writer::ProjectFileOptions options;
                options.level = level;
                options.key = 0xA5A5F00D;
                options.alternativeSignatures = alternative;
                const std::string document = Bytes(size);
                // The project is rewritten to the same p.kpf on every iteration with the current
                // level, key and signature style.
                const std::u16string project = qtest::WriteProject(dir.File("p.kpf"), document, options);
                // The filler is longer than the 0- and 1-byte documents, so the comparison below
                // only passes if extraction truncates the output instead of overwriting its start.
                qtest::WriteFileBytes(output, "previous content, longer than some documents");
                // A successful extraction returns true; failures come as exceptions, as the next
                // test shows.
                EXPECT_TRUE(MSAXReader::ExtractXMLHeader(project.c_str(), qtest::Widen(output).c_str()));
                EXPECT_EQ(document, qtest::ReadFileBytes(output));
            }
        }
    }
}

// Each case pairs an input with the exception it must raise, and says whether the output path
// exists afterwards and still holds its earlier content.
TEST(ExtractXMLHeaderTest, Failures) {
    qtest::TempDir dir;
    quenzil::writer::ProjectFileOptions level1;
    level1.level = 1;
    level1.key = 9;
    quenzil::writer::ProjectFileOptions level5;
    // Raw descriptor bytes announcing level 5, which the reader does not know, so extraction stops
    // with MDecryptUnknownLevel.
    level5.descriptorBytes = quenzil::writer::DescriptorBytes(5, 0);
    const std::u16string good = qtest::WriteProject(dir.File("good.kpf"), Bytes(9000), level1);
    // Written exactly like good.kpf. The next line then damages the stored data of header.xml, so
    // inflating it fails with MZipArchiveError::MDeflate.
    const std::u16string corrupt = qtest::WriteProject(dir.File("corrupt.kpf"), Bytes(9000), level1);
    readertest::CorruptEntryData(dir.File("corrupt.kpf"), "header.xml");
    // A valid container holding only an empty other.xml, so opening succeeds but header.xml is
    // absent.
    const std::u16string noHeader = dir.WideFile("noheader.kpf");
    {
        MZipArchive archive;
        ASSERT_TRUE(archive.Create(noHeader));
        MZipFile entry = archive.OpenNewFile("other.xml", eSAXCompressionDefault);
        archive.CloseNewFile(entry);
        ASSERT_TRUE(archive.Close());
    }
    // A plain text file: opening it as a container fails with the same MFileOpenRead as a missing
    // file.
    qtest::WriteFileBytes(dir.File("text.txt"), "not a container");
    // Writes to the device fail; neither the link nor the device is deleted.
    std::error_code noFull;
    // If the link cannot be created, noFull holds the error and the last case gets an empty output
    // path, which the loop skips.
    std::filesystem::create_symlink("/dev/full", dir.path() / "full.xml", noFull);

    // One tag per catch clause below, so a case that raises a different exception type fails the
    // comparison inside the clause that caught it.
    enum Thrown { eOpenRead, eUnknownLevel, eNotProject, eOpenWrite, eZipDeflate };
    struct Case {
        const char* name;
        std::u16string project;
        std::string output;
        bool outputExisted;
        Thrown thrown;
        bool outputRemains;  // else the output path does not exist afterwards
    };
    // Opening this for writing fails because none of its parent directories exist.
    const std::string missingDir = dir.File("no/such/dir/out.xml");
    const Case cases[] = {
        {"project file missing", dir.WideFile("absent.kpf"), dir.File("o1.xml"), false, eOpenRead, false},
        {"project file not a container", dir.WideFile("text.txt"), dir.File("o2.xml"), false, eOpenRead,
         false},
        {"unknown level", qtest::WriteProject(dir.File("l5.kpf"), "<kor:ProjectFile/>", level5),
         dir.File("o3.xml"), false, eUnknownLevel, false},
        {"no header.xml, output left as it was", noHeader, dir.File("o4.xml"), true, eNotProject, true},
        {"output cannot be opened", good, missingDir, false, eOpenWrite, false},
        {"output is the project file: left intact", good, dir.File("good.kpf"), false, eOpenWrite, true},
        {"read error: existing output left as it was", corrupt, dir.File("o5.xml"), true, eZipDeflate, true},
        {"read error: no new output", corrupt, dir.File("o6.xml"), false, eZipDeflate, false},
        {"write error: link to the device stays", good, noFull ? std::string() : dir.File("full.xml"), false,
         eOpenWrite, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.output.empty()) continue;  // no /dev/full here
        // Prefilled outputs let the end of the loop check that a failed extraction left their
        // content as it was.
        if (c.outputExisted) qtest::WriteFileBytes(c.output, "existing");
        const std::u16string output = qtest::Widen(c.output);
        try {
            MSAXReader::ExtractXMLHeader(c.project.c_str(), output.c_str());
            // Reached only when ExtractXMLHeader returned instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const MSAXError::MFileOpenRead& e) {
            EXPECT_EQ(eOpenRead, c.thrown);
            // The message is the fixed text followed directly by the project path, with no
            // separator.
            EXPECT_EQ(u"Failed to open file for reading" + c.project, e.message);
        } catch (const MSAXError::MDecryptUnknownLevel&) {
            EXPECT_EQ(eUnknownLevel, c.thrown);
        } catch (const MSAXError::MNotAKorProjectFile&) {
            EXPECT_EQ(eNotProject, c.thrown);
        } catch (const MSAXError::MFileOpenWrite& e) {
            EXPECT_EQ(eOpenWrite, c.thrown);
            // Here the path in the message is the output path, as passed in UTF-16.
            EXPECT_EQ(u"Failed to open file for writing" + output, e.message);
        } catch (const MZipArchiveError::MDeflate& e) {
            EXPECT_EQ(eZipDeflate, c.thrown);
            // The zip error carries the name of the entry whose data failed to inflate.
            EXPECT_EQ(u"header.xml", e.name);
        }
        // is_symlink looks at the link itself, while exists follows links and is false for a link
        // whose target is gone.
        const bool exists = std::filesystem::is_symlink(std::filesystem::u8path(c.output)) ||
                            std::filesystem::exists(std::filesystem::u8path(c.output));
        EXPECT_EQ(c.outputRemains, exists);
        // Only cases that prefilled their output can check its content; the others check existence
        // alone.
        if (c.outputRemains && c.outputExisted) {
            EXPECT_EQ("existing", qtest::ReadFileBytes(c.output));
        }
    }
    // The project file survived the attempt to extract into itself.
    const std::string extracted = dir.File("good.xml");
    // good.kpf was named as its own output in one case above. Extracting from it again shows its
    // 9000-byte document is still intact.
    EXPECT_TRUE(MSAXReader::ExtractXMLHeader(good.c_str(), qtest::Widen(extracted).c_str()));
    EXPECT_EQ(Bytes(9000), qtest::ReadFileBytes(extracted));
}

// Checks GetFileInfoEncryption and GetArchiveFileName before, during and after a parse, for each
// encryption level.
TEST(ReaderQueriesTest, EncryptionLevelAndArchiveName) {
    qtest::TempDir dir;
    struct Case {
        const char* name;
        quenzil::writer::ProjectFileOptions options;
        int level;
        const char16_t* display;
        bool known;
    };
    quenzil::writer::ProjectFileOptions level0;
    quenzil::writer::ProjectFileOptions level0WithDescriptor;
    // Level 0 with an explicit descriptor entry must report the same as a file with none.
    level0WithDescriptor.writeDescriptor = true;
    quenzil::writer::ProjectFileOptions level1;
    level1.level = 1;
    level1.key = 1234;
    quenzil::writer::ProjectFileOptions level2;
    // Level 2 is reported as a number but has no display name, so the string overload returns
    // false and gives Invalid.
    level2.level = 2;
    const Case cases[] = {
        {"no descriptor", level0, 0, u"No Encryption", true},
        {"level 0 descriptor", level0WithDescriptor, 0, u"No Encryption", true},
        {"level 1", level1, 1, u"Korvane 32 Bit", true},
        {"level 2", level2, 2, u"Invalid", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path =
            qtest::WriteProject(dir.File("q.kpf"), readertest::kSampleDocument, c.options);
        TestReader reader;
        std::u16string display = u"unchanged";
        // A reader that has never parsed reports -1, displays Invalid and has no archive name.
        EXPECT_EQ(-1, reader.GetFileInfoEncryption());
        // The string overload overwrites the caller's text even when it returns false.
        EXPECT_FALSE(reader.GetFileInfoEncryption(display));
        EXPECT_EQ(u"Invalid", display);
        EXPECT_EQ(u"", reader.GetArchiveFileName());

        std::vector<std::string> log;
        Recorder root("R", log);
        std::u16string during;
        ESAXEncryptionLevel levelDuring = kEncryptionLevelUnknown;
        // Captured inside a handler: during Parse the archive name is the project path, and the
        // level is already known while header.xml is being handled.
        root.onTag = [&](const std::u16string&, MSAXReader* r) {
            during = r->GetArchiveFileName();
            levelDuring = r->GetFileInfoEncryption();
        };
        reader.Parse(path, &root);
        EXPECT_EQ(path, during);
        EXPECT_EQ(c.level, levelDuring);
        // After Parse returns, the archive name is cleared again while the level is kept.
        EXPECT_EQ(u"", reader.GetArchiveFileName());
        EXPECT_EQ(c.level, reader.GetFileInfoEncryption());
        EXPECT_EQ(c.known, reader.GetFileInfoEncryption(display));
        EXPECT_EQ(c.display, display);
    }
}

TEST(TimingReportTest, FormatsSixDecimalsAndAFloatTotal) {
    EXPECT_EQ(u"Total:3.750000\nDecompressing:1.500000\nDecrypting:0.250000\nParsing:2.000000\n",
              quenzil::reader::FormatTimingReport(1.5f, 0.25f, 2.0f));
    // The total is a float sum: 16777216 + 1 + 1 rounds to 16777216 at each step.
    EXPECT_EQ(
        u"Total:16777216.000000\nDecompressing:16777216.000000\nDecrypting:1.000000\nParsing:1.000000\n",
        quenzil::reader::FormatTimingReport(16777216.0f, 1.0f, 1.0f));
}

}  // namespace

namespace {

// The UTF-8 and filesystem path forms reach the same file as the UTF-16 one,
// whatever the ANSI code page, also for a name outside ASCII.
TEST(Utf8PathsTest, ParseAndExtractTakeUtf8AndFilesystemPaths) {
    qtest::TempDir dir;
    // The escaped bytes put a character outside ASCII into the UTF-8 file name.
    qtest::WriteProject(dir.File("caf\xc3\xa9.kpf"), "<kor:ProjectFile><T>x</T></kor:ProjectFile>");
    const std::string utf8 = dir.File("caf\xc3\xa9.kpf");
    const std::filesystem::path path = std::filesystem::u8path(utf8);
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    // The const char*, std::string and std::filesystem::path overloads each parse the same file
    // once, so tag T is logged three times.
    reader.Parse(utf8.c_str(), &root);
    reader.Parse(utf8, &root);
    reader.Parse(path, &root);
    EXPECT_EQ(3, std::count(log.begin(), log.end(), "R:tag T"));
    // The cast selects the const char* overload; a null pointer there throws std::invalid_argument
    // instead of being read.
    EXPECT_THROW(reader.Parse(static_cast<const char*>(nullptr), &root), std::invalid_argument);

    // The output name is also outside ASCII.
    const std::string out = dir.File("\xc3\xbc.xml");
    // All three overloads write the same output file in turn; its final content must equal the
    // stored document.
    EXPECT_TRUE(MSAXReader::ExtractXMLHeader(utf8.c_str(), out.c_str()));
    EXPECT_TRUE(MSAXReader::ExtractXMLHeader(utf8, out));
    EXPECT_TRUE(MSAXReader::ExtractXMLHeader(path, std::filesystem::u8path(out)));
    EXPECT_EQ(qtest::ReadFileBytes(out), "<kor:ProjectFile><T>x</T></kor:ProjectFile>");
}

}  // namespace
