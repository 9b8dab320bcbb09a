// The high-level layer over sound project files: PK and KR containers,
// levels 0, 1 and 2, blobs, ids, attributes and non-ASCII names and text,
// each read through every way the layer offers.

#include "quenzil/api/quenzil.hpp"
#include "tests/support/project_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Non-ASCII in element names, attribute values and text, including a
// character outside the BMP (a surrogate pair in UTF-16).
const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kor:ProjectFile format=\"3\">\n"
    "  <Version><Major>3</Major><Minor>1</Minor><Fixed>0</Fixed><Build>27</Build></Version>\n"
    "  <Part kind=\"panel\" note=\"Größe &amp; Maß\"><id>7</id><Name>Bücherregal 📚</Name></Part>\n"
    "  <Step><id>8</id><Uses>7</Uses><Bild>0 5 blöb</Bild></Step>\n"
    "  <Part><id>7</id><Name>later twin</Name></Part>\n"
    "  <Größe>日本</Größe>\n"
    "  <Empty/>\n"
    "  <Note lang=\"de\" by=\"Jörg\">Grüße</Note>\n"
    "</kor:ProjectFile>\n";
// It starts with two control bytes and contains an ö, which is two UTF-8 bytes. The written entry
// is these bytes plus "tail", so its size is kBlobBytes.size() + 4.
const std::string kBlobBytes = "\x01\x02zwölf bytes";

// kr selects the alternative KR signatures in place of PK.
struct Form {
    const char* name;
    int level;
    bool kr;
};

// Each of the three levels appears in both containers.
const Form kForms[] = {
    {"PK level 0", 0, false}, {"PK level 1", 1, false}, {"PK level 2", 2, false},
    {"KR level 0", 0, true},  {"KR level 1", 1, true},  {"KR level 2", 2, true},
};

class SoundFiles : public ::testing::Test {
protected:
    // Writes the form's file under a non-ASCII name and returns its UTF-8 path.
    std::string Write(const Form& form) {
        // Calls for the same form write the same file again. The key is fixed, and the extra entry
        // "blöb" uses the default compression.
        quenzil::writer::ProjectFileOptions options;
        options.level = form.level;
        options.key = 0x5EED1234;
        options.alternativeSignatures = form.kr;
        options.extraEntries.push_back({"blöb", kBlobBytes + "tail", eSAXCompressionDefault});
        const std::string path = _dir.File(std::string("projekt-ä-") + form.name + ".kpf");
        qtest::WriteProject(path, kDocument, options);
        return path;
    }

    qtest::TempDir _dir;
};

// At level 0 only header.xml and blöb are present. Levels 1 and 2 also put blob_0000 first. Every
// entry must use method 8 and carry the form's signature in both its central and local headers.
TEST_F(SoundFiles, EntriesLevelAndBytes) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const quenzil::Project project(Write(form));
        EXPECT_EQ(form.level, project.encryption_level());
        std::vector<std::string> names;
        for (const quenzil::EntryInfo& entry : project.entries()) {
            names.push_back(entry.name);
            EXPECT_EQ(form.kr ? quenzil::Signature::kr : quenzil::Signature::pk, entry.central);
            EXPECT_EQ(form.kr ? quenzil::Signature::kr : quenzil::Signature::pk, entry.local);
            EXPECT_EQ(8u, entry.method);
        }
        const std::vector<std::string> expected =
            form.level == 0 ? std::vector<std::string>{"header.xml", "blöb"}
                            : std::vector<std::string>{"blob_0000", "header.xml", "blöb"};
        EXPECT_EQ(expected, names);
        // Only the ASCII letters differ in case; the ö bytes are the same. So the lookup shows
        // that case is ignored for ASCII only.
        const quenzil::EntryInfo* blob = project.find_entry("BLöB");
        ASSERT_NE(nullptr, blob) << "found without regard to ASCII case";
        EXPECT_EQ(kBlobBytes.size() + 4, blob->size);

        EXPECT_EQ(kDocument, project.document());
        EXPECT_EQ(kBlobBytes + "tail", project.read("blöb"));
        // "0 5 blöb" gives bytes 0 to 4. The window {2, 5} gives bytes 2 to 6 and must be at its
        // end after exactly those 5 bytes.
        EXPECT_EQ(kBlobBytes.substr(0, 5), project.read_blob("0 5 blöb"));
        quenzil::EntryStream window = project.open_blob({2, 5, "blöb"});
        EXPECT_EQ(kBlobBytes.substr(2, 5), window.read_all());
        EXPECT_TRUE(window.at_end());

        // The version is read from the Version element of the document: Major 3 and Build 27.
        const quenzil::FileVersion version = quenzil::file_version(project.path());
        EXPECT_EQ(3, version.major);
        EXPECT_EQ(27, version.build);
    }
}

// One event as one line.
std::string EventLine(const quenzil::Event& event) {
    // Each line begins with the depth. A text event carries the name of its element, so
    // <Major>3</Major> gives "3 Major: 3".
    std::string line = std::to_string(event.depth) + " ";
    switch (event.kind) {
        case quenzil::EventKind::start:
            line += "<" + std::string(event.name);
            for (const quenzil::Attribute& attribute : event.attributes)
                line += " " + std::string(attribute.name) + "=" + std::string(attribute.value);
            return line + ">";
        case quenzil::EventKind::text:
            return line + std::string(event.name) + ": " + std::string(event.text);
        case quenzil::EventKind::end:
            return line + "</" + std::string(event.name) + ">";
    }
    return line;
}

// Every event of the document through the callback and through the stream.
std::vector<std::string> CallbackLines(const quenzil::Project& project) {
    std::vector<std::string> lines;
    // The pass calls the lambda once per event, and each event is turned into a line at once.
    project.for_each_event([&](const quenzil::Event& event) { lines.push_back(EventLine(event)); });
    return lines;
}

std::vector<std::string> StreamLines(const quenzil::Project& project) {
    std::vector<std::string> lines;
    quenzil::EventStream events = project.events();
    quenzil::Event event;
    while (events.next(event)) lines.push_back(EventLine(event));
    return lines;
}

// The indentation between elements produces no text events, &amp; arrives decoded, and <Empty/>
// gives a start and an end with no text. That makes 51 lines.
TEST_F(SoundFiles, EventsInDocumentOrder) {
    const std::vector<std::string> expected = {
        "1 <kor:ProjectFile format=3>",
        "2 <Version>",
        "3 <Major>",
        "3 Major: 3",
        "3 </Major>",
        "3 <Minor>",
        "3 Minor: 1",
        "3 </Minor>",
        "3 <Fixed>",
        "3 Fixed: 0",
        "3 </Fixed>",
        "3 <Build>",
        "3 Build: 27",
        "3 </Build>",
        "2 </Version>",
        "2 <Part kind=panel note=Größe & Maß>",
        "3 <id>",
        "3 id: 7",
        "3 </id>",
        "3 <Name>",
        "3 Name: Bücherregal 📚",
        "3 </Name>",
        "2 </Part>",
        "2 <Step>",
        "3 <id>",
        "3 id: 8",
        "3 </id>",
        "3 <Uses>",
        "3 Uses: 7",
        "3 </Uses>",
        "3 <Bild>",
        "3 Bild: 0 5 blöb",
        "3 </Bild>",
        "2 </Step>",
        "2 <Part>",
        "3 <id>",
        "3 id: 7",
        "3 </id>",
        "3 <Name>",
        "3 Name: later twin",
        "3 </Name>",
        "2 </Part>",
        "2 <Größe>",
        "2 Größe: 日本",
        "2 </Größe>",
        "2 <Empty>",
        "2 </Empty>",
        "2 <Note lang=de by=Jörg>",
        "2 Note: Grüße",
        "2 </Note>",
        "1 </kor:ProjectFile>",
    };
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const quenzil::Project project(Write(form));
        EXPECT_EQ(expected, CallbackLines(project));
        EXPECT_EQ(expected, StreamLines(project));
    }
}

// The tree has 19 elements, counting the id elements: root 1, Version with four children 5, each
// Part 3, Step 4, and Größe, Empty and Note 1 each.
TEST_F(SoundFiles, TreeWithIds) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const quenzil::Tree tree = quenzil::Project(Write(form)).tree();
        const quenzil::Element root = tree.root();
        EXPECT_EQ("kor:ProjectFile", root.name());
        EXPECT_EQ("3", root.attribute("format"));
        EXPECT_EQ(19u, tree.size());

        // The later of two elements with one number wins, as in the reader.
        EXPECT_EQ(2u, tree.id_count());
        const quenzil::Element part = tree.find_id(7);
        EXPECT_EQ("later twin", part.child("Name").text());
        const quenzil::Element step = tree.find_id(8);
        EXPECT_EQ("Step", step.name());
        EXPECT_EQ(step, step.child("Uses").parent());
        EXPECT_FALSE(tree.find_id(9));
        EXPECT_FALSE(tree.find_id(0)) << "id 0 names nothing unless registered";

        const quenzil::Element first = root.child("Part");
        EXPECT_EQ(7u, first.id().value_or(0)) << "keeps its number though a later element took it";
        bool found = false;
        // found reports whether the attribute exists. A missing attribute gives "" and false, so
        // an empty value can be told apart from an absent one.
        EXPECT_EQ("Größe & Maß", first.attribute("note", &found));
        EXPECT_TRUE(found);
        EXPECT_EQ("", first.attribute("missing", &found));
        EXPECT_FALSE(found);
        EXPECT_EQ(2u, first.attributes().size());
        EXPECT_EQ("Bücherregal 📚", first.child("Name").text());
        EXPECT_EQ("日本", root.child("Größe").text());
        EXPECT_EQ("", root.child("Empty").text());
        EXPECT_FALSE(root.child("Empty").first_child());
        EXPECT_FALSE(root.child("Empty").id());
        EXPECT_EQ("", first.text()) << "elements with children carry no text";
        const quenzil::Element note = root.child("Note");
        EXPECT_EQ("Grüße", note.text()) << "the text ends where the attribute values begin";
        EXPECT_EQ("Jörg", note.attribute("by"));

        std::vector<std::string> children;
        // Both Parts appear, in document order.
        for (const quenzil::Element& child : root.children()) children.emplace_back(child.name());
        EXPECT_EQ((std::vector<std::string>{"Version", "Part", "Step", "Part", "Größe", "Empty", "Note"}),
                  children);

        // A fresh Project is opened on the file that Write has just rewritten, and the Bild text
        // "0 5 blöb" serves as the blob value.
        EXPECT_EQ(kBlobBytes.substr(0, 5),
                  quenzil::Project(Write(form)).read_blob(step.child("Bild").text()));
    }
}

// A pass taken step by step hands out views that stay valid until the next step.
TEST_F(SoundFiles, EventStreamByHand) {
    // The Project is a temporary that is destroyed at the end of this statement. The stream must
    // go on without it.
    quenzil::EventStream events = quenzil::Project(Write(kForms[1])).events();
    quenzil::Event event;
    ASSERT_TRUE(events.next(event));
    EXPECT_EQ(quenzil::EventKind::start, event.kind);
    EXPECT_EQ("kor:ProjectFile", event.name);
    EXPECT_EQ("3", event.attribute("format"));
    std::size_t count = 1;
    while (events.next(event)) ++count;
    // This matches the 51 lines of EventsInDocumentOrder.
    EXPECT_EQ(51u, count);
    EXPECT_FALSE(events.next(event)) << "stays at the end";
}

// A document of many chunks, whose elements start in one chunk and end in a
// later one, reads the same through both passes; what the callback throws
// ends the pass and reaches the caller as it was thrown.
TEST_F(SoundFiles, LongDocumentAndCallbackErrors) {
    // Item i holds i % 50 x characters, so every 50th Item is empty. Each Group gives 5 events, or
    // 4 when its Item is empty: 2 + 15000 - 60 = 14942.
    std::string document = "<kor:ProjectFile>";
    for (int i = 0; i < 3000; ++i)
        document +=
            "<Group n=\"" + std::to_string(i) + "\"><Item>" + std::string(i % 50, 'x') + "</Item></Group>";
    document += "</kor:ProjectFile>";
    const std::string path = _dir.File("long.kpf");
    qtest::WriteProject(path, document);
    const quenzil::Project project(path);
    const std::vector<std::string> lines = CallbackLines(project);
    EXPECT_EQ(2u + 3000 * 5 - 3000 / 50, lines.size());
    EXPECT_EQ(lines, StreamLines(project));

    // Mine is no quenzil::Error, so it must pass through unchanged. seen staying at 100 shows that
    // no callback runs after the throw.
    struct Mine {};
    int seen = 0;
    EXPECT_THROW(project.for_each_event([&](const quenzil::Event&) {
        if (++seen == 100) throw Mine();
    }),
                 Mine);
    EXPECT_EQ(100, seen);
}

// Paths reach the file the same way as UTF-8 text and as filesystem paths.
TEST_F(SoundFiles, PathForms) {
    // Widen turns the UTF-8 text into the wide form that the filesystem path is built from. All
    // three forms must reach the same file.
    const std::string utf8 = Write(kForms[0]);
    const quenzil::Project byString(utf8);
    const quenzil::Project byCString(utf8.c_str());
    const quenzil::Project byPath(std::filesystem::path(qtest::Widen(utf8)));
    EXPECT_EQ(byString.path(), byPath.path());
    EXPECT_EQ(byString.document(), byCString.document());
}

}  // namespace
