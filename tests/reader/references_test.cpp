// References resolved after the document, the id lookup, and owned helpers.

#include "tests/reader/reader_fixture.h"
#include "tests/support/project_files.h"

#include "quenzil/errors/sax_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using readertest::Recorder;
using readertest::RecordingHelper;
using readertest::TestReader;
using testing::ElementsAre;

// Parses xml through root in a fresh level-0 project file.
void ParseDocument(TestReader& reader, const std::string& xml, ISAXPersist* root) {
    // The temporary directory is removed when this function returns, so the whole parse, including
    // reference resolution, has to finish inside this call.
    qtest::TempDir dir;
    reader.Parse(qtest::WriteProject(dir.File("refs.kpf"), xml), root);
}

TEST(ReferencesTest, ResolvedOnceEachInPointerOrder) {
    std::vector<std::string> log;
    // Two objects in one array, so their address order is known.
    std::vector<std::unique_ptr<Recorder>> objects;
    objects.push_back(std::make_unique<Recorder>("first", log));
    objects.push_back(std::make_unique<Recorder>("second", log));
    // std::less gives a total order even on pointers to unrelated objects, which the built-in <
    // does not promise. That makes the lower address well defined here.
    Recorder* low = std::min(objects[0].get(), objects[1].get(), std::less<Recorder*>());
    Recorder* high = low == objects[0].get() ? objects[1].get() : objects[0].get();
    low->name = "low";
    high->name = "high";

    Recorder root("R", log);
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        // Registered high first, and twice.
        if (tag == u"A") reader->AddToReferenceResolver(high);
        if (tag == u"B") reader->AddToReferenceResolver(low);
        if (tag == u"C") reader->AddToReferenceResolver(high);
    };
    TestReader reader;
    ParseDocument(reader, "<kor:ProjectFile><A/><B/><C/></kor:ProjectFile>", &root);
    // Resolution comes after the root's end tag, so the last two log entries are the resolve
    // calls.
    const std::vector<std::string> resolved(log.end() - 2, log.end());
    EXPECT_THAT(resolved, ElementsAre("low:resolve", "high:resolve"));
    // This count catches a second call for high, which the ordering check above would miss if the
    // calls were not the last two entries.
    EXPECT_EQ(2, std::count_if(log.begin(), log.end(),
                               [](const std::string& e) { return e.find(":resolve") != std::string::npos; }));
}

TEST(ReferencesTest, NothingRegisteredNothingResolved) {
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    ParseDocument(reader, readertest::kSampleDocument, &root);
    // With nothing registered, the root's end tag stays the last entry, so no resolve step is
    // logged.
    EXPECT_EQ("R:end kor:ProjectFile", log.back());
}

// What LookupId must leave in place when an id has no entry.
ISAXReference untouched;

// An object that refers to others by number and resolves them afterwards.
class Referrer : public Recorder {
public:
    using Recorder::Recorder;
    std::vector<uint32_t> wanted;
    std::vector<ISAXReference*> found;
    std::vector<bool> present;

    void ResolveReferences(MSAXReader* reader) override {
        Recorder::ResolveReferences(reader);
        for (uint32_t id : wanted) {
            // The value is preset to a known sentinel so the test can show that a failed lookup
            // leaves the out parameter unchanged.
            ISAXReference* object = &untouched;
            present.push_back(reader->LookupId(id, object));
            found.push_back(object);
        }
    }
};

TEST(ReferencesTest, LookupFindsLaterObjectsAndTellsNullFromMissing) {
    std::vector<std::string> log;
    Recorder root("R", log);
    Referrer referrer("F", log);
    Recorder target("T", log);
    // Id 2 belongs to the target, 0 is expected to mean null, and 99 is in no element. This covers
    // the three outcomes found, null and missing.
    referrer.wanted = {2, 0, 99};
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        if (tag == u"Ref") {
            reader->PushTagHandler(&referrer);
            // Resolution runs only after the whole document, so id 2 is already known even though
            // the Target element follows Ref.
            reader->AddToReferenceResolver(&referrer);
        }
        if (tag == u"Target") reader->PushTagHandler(&target);
    };
    TestReader reader;
    // The referrer comes before the object it names.
    ParseDocument(
        reader, "<kor:ProjectFile><Ref><id>1</id></Ref><Target><id>2</id></Target></kor:ProjectFile>", &root);
    EXPECT_THAT(referrer.present, ElementsAre(true, true, false));
    // A found id yields the target's reference, not the handler pointer.
    EXPECT_EQ(target.GetReference(), referrer.found[0]);
    EXPECT_EQ(nullptr, referrer.found[1]);  // 0 is null, not missing
    EXPECT_EQ(&untouched, referrer.found[2]);

    // The throwing form names the referrer and never touches it.
    EXPECT_EQ(target.GetReference(), reader.ResolveId(2, &referrer));
    EXPECT_EQ(nullptr, reader.ResolveId(0, &referrer));
    // The failed lookup must throw MMissingReference carrying the referrer passed in and the code
    // pinned below.
    try {
        reader.ResolveId(99, &referrer);
        ADD_FAILURE() << "no exception";
    } catch (const MSAXError::MMissingReference& missing) {
        EXPECT_EQ(&referrer, missing.object);
        EXPECT_EQ(536u, missing.code);
    }
    // The id that failed can be named by whoever catches the error.
    uint32_t unresolved = 0;
    // The failed id, 99, is kept by the reader until the next parse.
    ASSERT_TRUE(reader.GetUnresolvedId(unresolved));
    EXPECT_EQ(99u, unresolved);
    // A new parse starts without one.
    ParseDocument(reader, "<kor:ProjectFile/>", &root);
    EXPECT_FALSE(reader.GetUnresolvedId(unresolved));
}

TEST(ReferencesTest, ReaderThatKeepsNoIdsStillTellsHandlers) {
    std::vector<std::string> log;
    Recorder root("R", log);
    TestReader reader;
    // Without kept ids, the handlers still get SetId, as the log below shows, but the reader's id
    // map stays empty.
    reader.SetKeepIds(false);
    ParseDocument(reader, "<kor:ProjectFile><A><id>5</id></A></kor:ProjectFile>", &root);
    EXPECT_THAT(log, ElementsAre("R:tag kor:ProjectFile", "R:tag A", "R:setid 5", "R:end A",
                                 "R:end kor:ProjectFile"));
    EXPECT_TRUE(reader.Ids().empty());
    // A lookup on such a reader is a caller's mistake, not a missing object.
    ISAXReference* found = nullptr;
    // Even id 0, which otherwise gives null without a lookup, is refused on a reader that keeps no
    // ids.
    EXPECT_THROW(reader.LookupId(0, found), std::logic_error);
    EXPECT_THROW(reader.ResolveId(5, nullptr), std::logic_error);
}

TEST(ReferencesTest, FailureInResolutionStopsItAndReachesTheCaller) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Recorder>> objects;
    for (const char* name : {"a", "b", "c"}) objects.push_back(std::make_unique<Recorder>(name, log));
    std::vector<Recorder*> ordered;
    for (auto& object : objects) ordered.push_back(object.get());
    // The objects are sorted by address to match the resolver's order. That makes ordered[1] the
    // one resolved second.
    std::sort(ordered.begin(), ordered.end(), std::less<Recorder*>());
    ordered[1]->onResolve = [](MSAXReader*) { throw MSAXError::MMissingReference(nullptr); };

    Recorder root("R", log);
    // This runs for every tag the root sees, so each object is registered several times and only
    // its first registration counts.
    root.onTag = [&](const std::u16string&, MSAXReader* reader) {
        for (Recorder* object : ordered) reader->AddToReferenceResolver(object);
    };
    TestReader reader;
    // The exception from the middle object must propagate out of Parse. The log then ends at its
    // resolve, and the third object is never resolved.
    EXPECT_THROW(ParseDocument(reader, readertest::kSampleDocument, &root), MSAXError::MMissingReference);
    EXPECT_EQ(ordered[1]->name + ":resolve", log.back());
    EXPECT_EQ(0, std::count(log.begin(), log.end(), ordered[2]->name + ":resolve"));
    // Idle also closes the descriptor archive, so this check changes the reader. It passes only if
    // the failed parse released the parser, store and decryptor and left the archive closed.
    EXPECT_TRUE(reader.Idle());
}

TEST(ReferencesTest, ObjectsRegisteredDuringResolutionAreSafe) {
    std::vector<std::string> log;
    Recorder first("first", log);
    Recorder second("second", log);
    Recorder root("R", log);
    // Each registers the other: whatever the order, nothing is called twice
    // and the iteration survives the insertion.
    first.onResolve = [&](MSAXReader* reader) { reader->AddToReferenceResolver(&second); };
    second.onResolve = [&](MSAXReader* reader) { reader->AddToReferenceResolver(&first); };
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        if (tag == u"Obj") reader->AddToReferenceResolver(&first);
    };
    TestReader reader;
    ParseDocument(reader, readertest::kSampleDocument, &root);
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "first:resolve"));
    EXPECT_LE(std::count(log.begin(), log.end(), "second:resolve"), 1);
}

TEST(HelpersTest, PushedHelperIsOwnedInitialisedAndDeletedWithTheReader) {
    std::vector<std::string> log;
    int deleted = 0;
    Recorder root("R", log);
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        // The helper is created with new and handed over, and the reader is then responsible for
        // deleting it.
        if (tag == u"Obj") reader->PushTagHandlerHelper(new RecordingHelper("H", log, &deleted));
    };
    {
        TestReader reader;
        // With no helpers yet this has no effect. The expected log below starts with the root's
        // own tag.
        reader.InitHelpersAfterLoading();  // none yet: nothing happens
        ParseDocument(reader, readertest::kSampleDocument, &root);
        // The helper handles the id and the Name tag inside Obj, but the end of Obj already goes
        // back to the root. So the helper is popped when its element closes.
        EXPECT_THAT(log, ElementsAre("R:tag kor:ProjectFile", "R:tag Obj", "H:onpush", "H:setid 7",
                                     "H:tag Name", "H:end Name", "R:end Obj", "R:end kor:ProjectFile"));
        log.clear();
        // Each call initialises every helper again; nothing stops a second call.
        reader.InitHelpersAfterLoading();
        reader.InitHelpersAfterLoading();
        EXPECT_THAT(log, ElementsAre("H:init", "H:init"));
        EXPECT_EQ(0, deleted);
        log.clear();
    }
    // Leaving the scope destroys the reader, which deletes the helper it owns.
    EXPECT_THAT(log, ElementsAre("H:deleted"));
    EXPECT_EQ(1, deleted);
}

TEST(HelpersTest, HelpersRunAndDieInPushOrderAndAreOwnedOnce) {
    std::vector<std::string> log;
    int deleted = 0;
    Recorder root("R", log);
    RecordingHelper* shared = nullptr;
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        if (tag == u"A") {
            shared = new RecordingHelper("H1", log, &deleted);
            reader->PushTagHandlerHelper(shared);
        }
        if (tag == u"B") reader->PushTagHandlerHelper(new RecordingHelper("H2", log, &deleted));
        // The same helper again: current again, but still owned once.
        if (tag == u"C") reader->PushTagHandlerHelper(shared);
    };
    {
        TestReader reader;
        ParseDocument(reader, "<kor:ProjectFile><A><X/></A><B/><C><Y/></C></kor:ProjectFile>", &root);
        EXPECT_EQ(2, std::count(log.begin(), log.end(), "H1:onpush"));
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "H1:tag Y"));
        log.clear();
        reader.InitHelpersAfterLoading();
        // Initialisation and deletion follow the order in which the helpers were first pushed.
        EXPECT_THAT(log, ElementsAre("H1:init", "H2:init"));
        log.clear();
    }
    EXPECT_THAT(log, ElementsAre("H1:deleted", "H2:deleted"));
    EXPECT_EQ(2, deleted);
}

TEST(HelpersTest, HelperWhoseOnPushThrowsIsStillDeletedOnce) {
    class ThrowingHelper : public RecordingHelper {
    public:
        using RecordingHelper::RecordingHelper;
        void OnPush() override { throw std::runtime_error("refused"); }
    };
    std::vector<std::string> log;
    int deleted = 0;
    Recorder root("R", log);
    root.onTag = [&](const std::u16string& tag, MSAXReader* reader) {
        if (tag == u"Obj") reader->PushTagHandlerHelper(new ThrowingHelper("H", log, &deleted));
    };
    {
        TestReader reader;
        // OnPush throwing aborts the parse, but the reader already owns the helper. It is deleted
        // with the reader, not during the throw.
        EXPECT_THROW(ParseDocument(reader, readertest::kSampleDocument, &root), std::runtime_error);
        EXPECT_EQ(0, deleted);
    }
    EXPECT_EQ(1, deleted);
}

TEST(HelpersTest, PushesOutsideAParseAreIgnored) {
    std::vector<std::string> log;
    Recorder handler("P", log);
    int deleted = 0;
    {
        TestReader reader;
        // Outside a parse these pushes change nothing: the depth stays 0, OnPush is never called
        // and null pointers are accepted.
        reader.PushTagHandler(&handler);
        reader.PushTagHandler(nullptr);
        reader.PushTagHandlerHelper(nullptr);
        reader.PushTagHandlerHelper(new RecordingHelper("H", log, &deleted));
        EXPECT_EQ(0u, reader.HandlerDepth());
        EXPECT_TRUE(log.empty());
    }
    // The ignored helper was still taken over and is deleted with the reader.
    EXPECT_EQ(1, deleted);  // owned all the same
}

}  // namespace
