// The parse pipeline driven through project files made by the writer: handler
// protocol, levels and signatures, chunking, failures and their clean-up,
// stopping early, the timing report and the temporary directory.

#include "tests/reader/reader_fixture.h"
#include "tests/support/project_files.h"
#include "tests/zip/zip_fixture.h"

#include "quenzil/errors/sax_error.h"
#include "quenzil/errors/zip_archive_error.h"
#include "quenzil/platform/temp_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

using readertest::Recorder;
using readertest::TestReader;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The events of the sample document with a root handler R that pushes P for Obj.
const std::vector<std::string> kSampleEvents = {
    "R:tag kor:ProjectFile", "R:tag Obj", "P:onpush", "P:setid 7", "P:tag Name", "P:end Name", "R:end Obj",
    "R:end kor:ProjectFile"};

// Parses xml (written as a level-0 project file) with a recording root
// handler answering `answer`; returns the log.
std::vector<std::string> ParseLogged(const std::string& xml, bool answer) {
    // The temporary directory and the project in it are gone when this returns; only the log is
    // kept.
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(dir.File("doc.kpf"), xml);
    std::vector<std::string> log;
    // The third argument is what the recorder answers for every tag, deciding whether the reader
    // reports that tag's descendants.
    Recorder root("R", log, answer);
    TestReader reader;
    reader.Parse(path, &root);
    return log;
}

// Parses the sample document at each encryption level and signature style, with header.xml stored
// at different compression levels. Every combination must give the same events, ids and final
// state.
TEST(ParsePipelineTest, SampleDocumentAtEveryLevelAndSignature) {
    qtest::TempDir dir;
    struct Case {
        int level;
        uint32_t key;
        bool alternative;
        ESAXCompressionLevel headerLevel;
    };
    // Level 1 is tried with an ordinary key and the all-ones key; the header compression varies
    // independently of the level.
    const Case cases[] = {
        {0, 0, false, eSAXCompressionDefault},
        {0, 0, true, eSAXCompressionDefault},
        {1, 0x1234ABCD, false, eSAXCompressionDefault},
        {1, 0xFFFFFFFF, true, eSAXCompressionNone},
        {2, 0, false, eSAXCompressionNone},
        {2, 0, true, eSAXCompressionBest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + (c.alternative ? " KR" : " PK"));
        quenzil::writer::ProjectFileOptions options;
        options.level = c.level;
        options.key = c.key;
        options.alternativeSignatures = c.alternative;
        options.headerLevel = c.headerLevel;
        const std::u16string path =
            qtest::WriteProject(dir.File("sample.kpf"), readertest::kSampleDocument, options);

        std::vector<std::string> log;
        Recorder root("R", log);
        Recorder pushed("P", log);
        // Pushing P at Obj routes every event inside Obj to P, while the end tag of Obj goes back
        // to R, as the expected events show.
        root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
            if (tag == u"Obj") reader->PushTagHandler(&pushed);
        };
        // GetParentTag(0) is the tag being handled and GetParentTag(1) its parent, here Name and
        // Obj. ReadValue takes the element's text, and the end tag is still reported afterwards.
        pushed.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
            std::u16string text;
            reader->ReadValue(text);
            EXPECT_EQ(u"x", text);
            EXPECT_EQ(tag, reader->GetParentTag(0));
            EXPECT_EQ(u"Obj", reader->GetParentTag(1));
        };
        TestReader reader;
        reader.Parse(path, &root);

        EXPECT_THAT(log, ElementsAreArray(kSampleEvents));
        // The reader always holds 0 mapped to null. Id 7 maps to P's reference because P was the
        // current handler when the id element inside Obj was read.
        EXPECT_THAT(reader.Ids(),
                    ElementsAre(std::make_pair(0u, nullptr), std::make_pair(7u, pushed.GetReference())));
        EXPECT_EQ(c.level, reader.GetFileInfoEncryption());
        // After a successful parse, only the root handler is left on the stack and the reader is
        // idle.
        EXPECT_EQ(1u, reader.HandlerDepth());
        EXPECT_EQ(&root, reader.CurrentHandler());
        EXPECT_TRUE(reader.Idle());
    }
}

// An empty descriptor deflated to no compressed bytes at all is an empty
// entry like any other: the document is read at level 0.
TEST(ParsePipelineTest, EmptyDescriptorWithNoCompressedBytes) {
    // The zip is built from raw entries so that the descriptor blob_0000 can claim deflate while
    // storing no compressed bytes at all.
    qtest::TempDir dir;
    ziptest::RawEntry descriptor("blob_0000", "");
    // Method 8 is deflate in the zip format.
    descriptor.method = 8;
    descriptor.compressed = "";
    ziptest::RawEntry header("header.xml", readertest::kSampleDocument);
    header.method = 8;
    qtest::WriteFileBytes(dir.File("empty.kpf"),
                          ziptest::BuildZip(ziptest::RawArchive({descriptor, header})));
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    reader.Parse(dir.WideFile("empty.kpf"), &root);
    EXPECT_EQ(0, reader.GetFileInfoEncryption());
    // Events were logged, so header.xml was parsed after the empty descriptor.
    EXPECT_FALSE(log.empty());
}

TEST(ParsePipelineTest, AnswersDecideWhatIsSkipped) {
    // Three nesting levels below the root: A holds B, which holds C, and D holds text.
    const std::string threeLevels = "<kor:ProjectFile><A><B><C/></B></A><D>t</D></kor:ProjectFile>";
    // A handler answering false still sees the root's children (never skipped),
    // but none of their descendants.
    EXPECT_THAT(ParseLogged(threeLevels, false), ElementsAre("R:tag kor:ProjectFile", "R:tag A", "R:end A",
                                                             "R:tag D", "R:end D", "R:end kor:ProjectFile"));
    // Answering true reports every element in document order.
    EXPECT_THAT(ParseLogged(threeLevels, true),
                ElementsAre("R:tag kor:ProjectFile", "R:tag A", "R:tag B", "R:tag C", "R:end C", "R:end B",
                            "R:end A", "R:tag D", "R:end D", "R:end kor:ProjectFile"));
}

// An id child is never reported as a tag. Its text, read as an unsigned 32-bit number, registers
// the handler current at that moment under that number.
TEST(ParsePipelineTest, IdElementsRegisterTheCurrentHandler) {
    qtest::TempDir dir;
    struct Case {
        const char* name;
        std::string body;  // children of the root
        std::vector<std::string> events;
        std::vector<uint32_t> ids;  // registered to the root handler besides 0 -> null
    };
    // Every object is read by the root handler R (answering true, pushing nothing).
    const Case cases[] = {
        {"later id replaces earlier",
         "<A><id>5</id></A><B><id>5</id></B>",
         {"R:tag A", "R:setid 5", "R:end A", "R:tag B", "R:setid 5", "R:end B"},
         {5}},
        {"white space around the number",
         "<A><id> 42 \n</id></A>",
         {"R:tag A", "R:setid 42", "R:end A"},
         {42}},
        {"registering 0 replaces the null entry",
         "<A><id>0</id></A>",
         {"R:tag A", "R:setid 0", "R:end A"},
         {0}},
        {"empty text registers nothing", "<A><id></id></A>", {"R:tag A", "R:end A"}, {}},
        {"text without a number registers nothing", "<A><id>abc</id></A>", {"R:tag A", "R:end A"}, {}},
        {"a number too large registers nothing", "<A><id>4294967296</id></A>", {"R:tag A", "R:end A"}, {}},
        {"digits before other text count",
         "<A><id>12ab</id></A>",
         {"R:tag A", "R:setid 12", "R:end A"},
         {12}},
        {"id of the root element itself", "<id>3</id>", {"R:setid 3"}, {3}},
    };
    // Among the cases, 4294967296 is one past the largest 32-bit value and registers nothing,
    // while 12ab registers 12 from its leading digits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path =
            qtest::WriteProject(dir.File("ids.kpf"), "<kor:ProjectFile>" + c.body + "</kor:ProjectFile>");
        std::vector<std::string> log;
        Recorder root("R", log);
        TestReader reader;
        reader.Parse(path, &root);

        // Every case's events are framed by the root element's tag and end.
        std::vector<std::string> expected = {"R:tag kor:ProjectFile"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        expected.push_back("R:end kor:ProjectFile");
        EXPECT_THAT(log, ElementsAreArray(expected));

        // The expected map always starts with 0 mapped to null. A registered id maps to the root's
        // reference, and registering 0 replaces the null entry.
        std::map<uint32_t, ISAXReference*> ids = {{0, nullptr}};
        for (uint32_t id : c.ids) ids[id] = root.GetReference();
        EXPECT_EQ(ids, reader.Ids());
    }
}

// Answering false for A skips B and the id inside it, so 9 is never registered, while C's id 4 is.
TEST(ParsePipelineTest, IdInsideSkippedElementRegistersNothing) {
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(
        dir.File("skip.kpf"), "<kor:ProjectFile><A><B><id>9</id></B></A><C><id>4</id></C></kor:ProjectFile>");
    std::vector<std::string> log;
    Recorder root("R", log);
    // The answer is chosen per tag before the recorder returns it: false only for A.
    root.onTag = [&](const std::u16string& tag, MSAXReader*) { root.answer = tag != u"A"; };
    TestReader reader;
    reader.Parse(path, &root);
    EXPECT_THAT(log, ElementsAre("R:tag kor:ProjectFile", "R:tag A", "R:end A", "R:tag C", "R:setid 4",
                                 "R:end C", "R:end kor:ProjectFile"));
    EXPECT_EQ(0u, reader.Ids().count(9));
    EXPECT_EQ(1u, reader.Ids().count(4));
}

// header.xml is fed in 4096-byte blocks, and blocks counts every read including the final empty
// one. 4097 bytes take 4096 + 1, so two reads; 8192 take 4096 + 4096 + 0, so three.
TEST(ParsePipelineTest, ChunksOfHeaderXml) {
    qtest::TempDir dir;
    struct Case {
        std::size_t size;
        int blocks;
    };
    // A size that is a multiple of 4096 ends with a read of 0 bytes.
    const Case cases[] = {{100, 1}, {4095, 1}, {4096, 2}, {4097, 2}, {8192, 3}, {8193, 3}};
    for (int level = 0; level <= 2; ++level) {
        for (const Case& c : cases) {
            SCOPED_TRACE("level " + std::to_string(level) + " size " + std::to_string(c.size));
            quenzil::writer::ProjectFileOptions options;
            options.level = level;
            options.key = 0x9E3779B9;
            const std::u16string path =
                qtest::WriteProject(dir.File("chunks.kpf"), readertest::DocumentOfSize(c.size), options);
            std::vector<std::string> log;
            Recorder root("R", log);
            std::u16string pad;
            root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
                // Only the Pad element's text is read. A document of the given size holds size -
                // 46 p characters there, the rest being markup.
                if (tag == u"Pad") reader->ReadValue(pad);
            };
            TestReader reader;
            reader.Parse(path, &root);
            EXPECT_EQ(c.blocks, reader.blocks);
            // The text crosses chunk borders and comes out deciphered and whole.
            EXPECT_EQ(std::u16string(c.size - 46, u'p'), pad);
        }
    }
}

// An empty header.xml is not an empty document: no handler runs, and the failure comes before any
// block is counted.
TEST(ParsePipelineTest, EmptyHeaderXmlIsAParseError) {
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(dir.File("empty.kpf"), "");
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    EXPECT_THROW(reader.Parse(path, &root), MSAXError::MParse);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(0, reader.blocks);
    EXPECT_TRUE(reader.Idle());
}

// What each failing Parse throws and what it leaves: handlers called, level.
TEST(ParsePipelineTest, FailuresReleaseEverything) {
    qtest::TempDir dir;
    const std::string wellFormed = readertest::kSampleDocument;
    std::u16string notZip = dir.WideFile("plain.txt");
    qtest::WriteFileBytes(dir.File("plain.txt"), "this is no zip container");

    quenzil::writer::ProjectFileOptions noHeader;
    noHeader.level = 1;
    noHeader.key = 77;
    // The writer always writes "header.xml"; a container without it is made
    // by naming the entry differently through an extra entry only.
    const std::u16string withoutHeader = dir.WideFile("noheader.kpf");
    {
        // Built by hand so the container has a level-1 descriptor but keeps the document under
        // header.xml.bak, which the reader does not take for header.xml.
        MZipArchive archive;
        ASSERT_TRUE(archive.Create(withoutHeader));
        MZipFile descriptor = archive.OpenNewFile("blob_0000", eSAXCompressionDefault);
        const std::string bytes = quenzil::writer::DescriptorBytes(1, 77);
        archive.WriteFile(descriptor, bytes.data(), uint32_t(bytes.size()));
        archive.CloseNewFile(descriptor);
        MZipFile other = archive.OpenNewFile("header.xml.bak", eSAXCompressionDefault);
        archive.WriteFile(other, wellFormed.data(), uint32_t(wellFormed.size()));
        archive.CloseNewFile(other);
        ASSERT_TRUE(archive.Close());
    }
    // Descriptor bytes announcing level 5, which the reader rejects before recording a level, so
    // -1 is reported afterwards.
    quenzil::writer::ProjectFileOptions level5;
    level5.descriptorBytes = quenzil::writer::DescriptorBytes(5, 0);
    quenzil::writer::ProjectFileOptions level2;
    level2.level = 2;
    quenzil::writer::ProjectFileOptions level1;
    level1.level = 1;
    level1.key = 3;

    // A damaged header.xml fails with MSAXError::MDeflate after the level is known. A damaged
    // descriptor fails earlier, with the zip archive's MDeflate, and leaves the level at -1.
    const std::u16string corrupt = qtest::WriteProject(dir.File("corrupt.kpf"), wellFormed, level1);
    readertest::CorruptEntryData(dir.File("corrupt.kpf"), "header.xml");
    const std::u16string corruptDescriptor =
        qtest::WriteProject(dir.File("corruptdesc.kpf"), wellFormed, level1);
    readertest::CorruptEntryData(dir.File("corruptdesc.kpf"), "blob_0000");

    enum Thrown { eOpenRead, eUnknownLevel, eZipDeflate, eNotProject, eParse, eDeflate };
    struct Case {
        const char* name;
        std::u16string path;
        Thrown thrown;
        std::vector<std::string> events;
        int level;  // reported afterwards
    };
    // A level of -1 afterwards means the failure came before the descriptor was read; any later
    // failure keeps the level it found.
    const Case cases[] = {
        {"missing file", dir.WideFile("absent.kpf"), eOpenRead, {}, -1},
        {"not a zip container", notZip, eOpenRead, {}, -1},
        {"unknown level", qtest::WriteProject(dir.File("l5.kpf"), wellFormed, level5), eUnknownLevel, {}, -1},
        {"unreadable descriptor", corruptDescriptor, eZipDeflate, {}, -1},
        {"no header.xml", withoutHeader, eNotProject, {}, 1},
        {"foreign root element",
         qtest::WriteProject(dir.File("root.kpf"), "<Project><A/></Project>", level2),
         eNotProject,
         {},
         2},
        {"root element differs in case",
         qtest::WriteProject(dir.File("case.kpf"), "<kor:projectfile/>"),
         eNotProject,
         {},
         0},
        {"truncated document",
         qtest::WriteProject(dir.File("trunc.kpf"), "<kor:ProjectFile><A>1</A><B>", level1),
         eParse,
         {"R:tag kor:ProjectFile", "R:tag A", "R:end A"},
         1},
        {"read error in header.xml", corrupt, eDeflate, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        Recorder root("R", log);
        // Registered objects are not resolved after these failures.
        Recorder object("O", log);
        // Every reported tag registers the object, so the truncated case registers it three times,
        // yet no O:resolve appears in any expected log.
        root.onTag = [&](const std::u16string&, MSAXReader* reader) {
            reader->AddToReferenceResolver(&object);
        };
        TestReader reader;
        // DebugCapture collects timing reports; a failed parse must emit none.
        readertest::DebugCapture debug;
        try {
            reader.Parse(c.path, &root);
            ADD_FAILURE() << "no exception";
        } catch (const MSAXError::MFileOpenRead& e) {
            EXPECT_EQ(eOpenRead, c.thrown);
            EXPECT_EQ(u"Failed to open file for reading" + c.path, e.message);
        } catch (const MSAXError::MDecryptUnknownLevel&) {
            EXPECT_EQ(eUnknownLevel, c.thrown);
        } catch (const MZipArchiveError::MDeflate&) {
            EXPECT_EQ(eZipDeflate, c.thrown);
        } catch (const MSAXError::MNotAKorProjectFile&) {
            EXPECT_EQ(eNotProject, c.thrown);
        } catch (const MSAXError::MParse&) {
            EXPECT_EQ(eParse, c.thrown);
        } catch (const MSAXError::MDeflate& e) {
            EXPECT_EQ(eDeflate, c.thrown);
            EXPECT_EQ(u"Error while decompressing", e.detail);
        }
        EXPECT_THAT(log, ElementsAreArray(c.events));
        EXPECT_TRUE(debug.reports.empty());
        EXPECT_EQ(c.level, reader.GetFileInfoEncryption());
        // Whatever failed, the archive name is cleared and the reader is idle again, ready for
        // another Parse.
        EXPECT_EQ(u"", reader.GetArchiveFileName());
        EXPECT_TRUE(reader.Idle());
    }
}

// A recorder that throws MSAXError::MStopParsing right after logging stopAt.
class StopRecorder : public Recorder {
public:
    using Recorder::Recorder;
    // The exact log entry, such as R:tag B, after which the recorder throws.
    std::string stopAt;

    // The base recorder logs the event first, so the check sees it as the last entry; on a stop,
    // its answer is never returned.
    bool HandleTag(const std::u16string& tag, MSAXReader* reader) override {
        const bool result = Recorder::HandleTag(tag, reader);
        StopIfDue();
        return result;
    }
    void HandleEndTag(const std::u16string& tag) override {
        Recorder::HandleEndTag(tag);
        StopIfDue();
    }

private:
    void StopIfDue() {
        // The base call has just appended an entry, so log is not empty here.
        if (log.back() == stopAt) throw MSAXError::MStopParsing();
    }
};

// A handler throwing MSAXError::MStopParsing makes the reader resolve the objects registered so
// far. The stop comes out carrying the innermost open element as its tag.
TEST(ParsePipelineTest, StopParsingResolvesReferencesAndNamesTheElement) {
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(
        dir.File("stop.kpf"),
        "<kor:ProjectFile><A><id>1</id></A><B><C>t</C></B><D><id>2</id></D></kor:ProjectFile>");
    struct Case {
        std::string stopAt;
        std::u16string tag;  // the innermost open element at that moment
    };
    const Case cases[] = {
        {"R:tag B", u"B"},  // handled at the start tag of C, before C opens
        {"R:tag C", u"C"},  // a leaf, handled at its own end tag
        {"R:end B", u"B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        std::vector<std::string> log;
        StopRecorder root("R", log);
        root.stopAt = c.stopAt;
        Recorder object("O", log);
        root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
            if (tag == u"A") reader->AddToReferenceResolver(&object);
        };
        // Resolution runs after the stop: id 1 from A was registered, while id 2 inside D was
        // never read.
        object.onResolve = [&](MSAXReader* reader) {
            ISAXReference* found = nullptr;
            EXPECT_TRUE(reader->LookupId(1, found));
            EXPECT_FALSE(reader->LookupId(2, found));  // after the stop: never read
        };
        TestReader reader;
        readertest::DebugCapture debug;
        try {
            reader.Parse(path, &root);
            ADD_FAILURE() << "no exception";
        } catch (const MSAXError::MStopParsing& stop) {
            EXPECT_EQ(c.tag, stop.tag);
        }
        // The stop event is followed only by the resolve; no end tags are reported for elements
        // still open.
        EXPECT_EQ(c.stopAt, log[log.size() - 2]);
        EXPECT_EQ("O:resolve", log.back());
        // A stopped parse emits no timing report.
        EXPECT_TRUE(debug.reports.empty());
        EXPECT_TRUE(reader.Idle());
    }
}

TEST(ParsePipelineTest, StopWithNoElementOpenKeepsTheTag) {
    qtest::TempDir dir;
    // 4096 bytes: the root ends in the first chunk, then the final empty read.
    const std::u16string path = qtest::WriteProject(dir.File("after.kpf"), readertest::DocumentOfSize(4096));
    std::vector<std::string> log;
    Recorder root("R", log);
    Recorder object("O", log);
    root.onTag = [&](const std::u16string&, MSAXReader* reader) { reader->AddToReferenceResolver(&object); };
    TestReader reader;
    // The hook runs on each block read. The second read is the empty one after the root has
    // closed, when no element is open, so the reader keeps the tag set here.
    reader.onReadBlock = [&] {
        if (reader.blocks == 2) {
            MSAXError::MStopParsing stop;
            stop.tag = u"kept";
            throw stop;
        }
    };
    try {
        reader.Parse(path, &root);
        ADD_FAILURE() << "no exception";
    } catch (const MSAXError::MStopParsing& stop) {
        EXPECT_EQ(u"kept", stop.tag);
    }
    // Objects are resolved even for a stop thrown from the read hook.
    EXPECT_EQ("O:resolve", log.back());
}

// A subclass of MStopParsing thrown by a handler is caught by its own type with its code intact,
// and the reader still fills in Name as the tag.
TEST(ParsePipelineTest, SubclassOfStopParsingKeepsItsType) {
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(dir.File("v.kpf"), readertest::kSampleDocument);
    std::vector<std::string> log;
    Recorder root("R", log);
    root.onTag = [](const std::u16string& tag, MSAXReader*) {
        if (tag == u"Name") throw MSAXError::MSAXIncompatibleVersion(u"too new", 600);
    };
    TestReader reader;
    try {
        reader.Parse(path, &root);
        ADD_FAILURE() << "no exception";
    } catch (const MSAXError::MSAXIncompatibleVersion& e) {
        EXPECT_EQ(u"Name", e.tag);
        EXPECT_EQ(600u, e.code);
    }
}

// Exceptions other than MStopParsing leave Parse unchanged: no further events, no resolving, and
// the reader is idle afterwards.
TEST(ParsePipelineTest, OtherExceptionsPassUnchangedWithoutResolving) {
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(dir.File("x.kpf"), readertest::kSampleDocument);
    std::vector<std::string> log;
    Recorder root("R", log);
    Recorder object("O", log);
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        reader->AddToReferenceResolver(&object);
        if (tag == u"Obj") throw std::runtime_error("handler failed");
    };
    TestReader reader;
    EXPECT_THROW(reader.Parse(path, &root), std::runtime_error);
    EXPECT_THAT(log, ElementsAre("R:tag kor:ProjectFile", "R:tag Obj"));
    EXPECT_TRUE(reader.Idle());

    // A failure from _OnReadBlock after the whole document: not resolved either.
    log.clear();
    // The handler no longer throws, so only the hook can end this parse.
    root.onTag = [&](const std::u16string&, MSAXReader* reader) { reader->AddToReferenceResolver(&object); };
    // Every block read throws, and the registered object is still not resolved.
    reader.onReadBlock = [] { throw std::runtime_error("hook failed"); };
    EXPECT_THROW(reader.Parse(path, &root), std::runtime_error);
    EXPECT_EQ(0, std::count(log.begin(), log.end(), "O:resolve"));
}

// Each successful Parse emits exactly one timing report through the debug channel captured here.
TEST(ParsePipelineTest, OneTimingReportPerSuccessfulParse) {
    qtest::TempDir dir;
    quenzil::writer::ProjectFileOptions options;
    options.level = 1;
    options.key = 5;
    const std::u16string path =
        qtest::WriteProject(dir.File("t.kpf"), readertest::DocumentOfSize(20000), options);
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    readertest::DebugCapture debug;
    reader.Parse(path, &root);
    reader.Parse(path, &root);
    ASSERT_EQ(2u, debug.reports.size());
    for (const std::u16string& report : debug.reports) {
        const std::string text = qtest::Narrow(report);
        float total = 0, decompressing = 0, decrypting = 0, parsing = 0;
        // All four numbers must be read back, which also checks the labels and their order.
        ASSERT_EQ(4, std::sscanf(text.c_str(), "Total:%f\nDecompressing:%f\nDecrypting:%f\nParsing:%f\n",
                                 &total, &decompressing, &decrypting, &parsing))
            << text;
        // Printing the four values back with the report's format must give the same text.
        char again[256];
        std::snprintf(again, sizeof again, "Total:%f\nDecompressing:%f\nDecrypting:%f\nParsing:%f\n",
                      double(total), double(decompressing), double(decrypting), double(parsing));
        EXPECT_EQ(text, again);
        const float sum = decompressing + decrypting + parsing;
        // Each printed value is rounded by up to 0.0000005, so the three parts and the total can
        // drift apart by up to 0.000002. The relative term allows for rounding in the float sum.
        EXPECT_NEAR(sum, total, 0.000002f + sum * 1e-6f);
    }
}

// A parse that ended in a stop leaves ids and a deep handler state behind; the next Parse must
// begin from nothing.
TEST(ParsePipelineTest, SecondParseStartsClean) {
    qtest::TempDir dir;
    const std::u16string first =
        qtest::WriteProject(dir.File("a.kpf"), "<kor:ProjectFile><A><id>1</id></A><B/></kor:ProjectFile>");
    quenzil::writer::ProjectFileOptions level1;
    level1.level = 1;
    const std::u16string second = qtest::WriteProject(
        dir.File("b.kpf"), "<kor:ProjectFile><A><id>2</id></A></kor:ProjectFile>", level1);

    std::vector<std::string> log;
    Recorder root("R", log);
    Recorder object("O", log);
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        if (tag == u"A") reader->AddToReferenceResolver(&object);
    };
    TestReader reader;
    // The first parse ends in a stop inside B, leaving a deep tag stack.
    Recorder stopper("S", log);
    // The stopper forwards to the root's handler, so A registers the object, then stops inside B.
    stopper.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        root.onTag(tag, reader);
        if (tag == u"B") throw MSAXError::MStopParsing();
    };
    EXPECT_THROW(reader.Parse(first, &stopper), MSAXError::MStopParsing);
    // Ids of the stopped parse stay readable until the next Parse.
    ASSERT_EQ(1u, reader.Ids().count(1));

    log.clear();
    reader.Parse(second, &root);
    // Exactly one resolve: the registration made in the stopped parse was resolved at that stop
    // and is not carried into this one.
    EXPECT_THAT(log, ElementsAre("R:tag kor:ProjectFile", "R:tag A", "R:setid 2", "R:end A",
                                 "R:end kor:ProjectFile", "O:resolve"));
    // Id 1 from the first file is gone, and the level is that of the second file.
    EXPECT_EQ(0u, reader.Ids().count(1));
    EXPECT_EQ(1u, reader.Ids().count(2));
    EXPECT_EQ(1u, reader.HandlerDepth());
    EXPECT_EQ(1, reader.GetFileInfoEncryption());
}

// A Parse call made from inside a handler throws std::logic_error; the inner handler sees nothing
// and the outer parse runs to its end.
TEST(ParsePipelineTest, ParseFromInsideAParseIsRefused) {
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(dir.File("n.kpf"), readertest::kSampleDocument);
    std::vector<std::string> log;
    Recorder root("R", log);
    Recorder inner("I", log);
    bool refused = false;
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        if (tag != u"Obj") return;
        try {
            reader->Parse(path, &inner);
        } catch (const std::logic_error&) {
            refused = true;
        }
    };
    TestReader reader;
    reader.Parse(path, &root);
    EXPECT_TRUE(refused);
    EXPECT_EQ(std::count(log.begin(), log.end(), "I:tag kor:ProjectFile"), 0);
    EXPECT_EQ("R:end kor:ProjectFile", log.back());
}

TEST(ParsePipelineTest, NullArgumentsAreRefused) {
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    // The cast selects the UTF-16 overload. A null path or a null handler throws
    // std::invalid_argument before any file work, so the level stays -1.
    EXPECT_THROW(reader.Parse(static_cast<const char16_t*>(nullptr), &root), std::invalid_argument);
    EXPECT_THROW(reader.Parse(u"whatever.kpf", nullptr), std::invalid_argument);
    EXPECT_EQ(-1, reader.GetFileInfoEncryption());
}

// GetTempDirectory is empty until the first Parse, which fills it from the platform's temporary
// directory.
TEST(ParsePipelineTest, TemporaryDirectoryIsFilledByTheFirstParse) {
    qtest::TempDir dir;
    const std::u16string path = qtest::WriteProject(dir.File("tmp.kpf"), readertest::kSampleDocument);
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    EXPECT_EQ(u"", reader.GetTempDirectory());

    // Even a parse that fails to open its file fills it.
    EXPECT_THROW(reader.Parse(dir.WideFile("absent.kpf"), &root), MSAXError::MFileOpenRead);
    char16_t system[4096];
    // The platform call writes into the 4096-character buffer and returns the length of the path
    // it wrote.
    const uint32_t length = quenzil::platform::GetTempDirectory(4096, system);
    ASSERT_GT(length, 0u);
    const std::u16string expected(system, length);
    EXPECT_EQ(expected, reader.GetTempDirectory());
    // The stored path ends in a separator, either a slash or a backslash.
    EXPECT_TRUE(expected.back() == u'/' || expected.back() == u'\\');

    reader.Parse(path, &root);
    // A later parse leaves it unchanged.
    EXPECT_EQ(expected, reader.GetTempDirectory());
}

}  // namespace
